#pragma once
// The encryption job's entry with its content key given. RunEncryptJob passes none, so a fresh
// random key is drawn; tests pass a fixed key to compare containers byte for byte.

#include <cstddef>

#include "crypto/secure_buffer.h"
#include "libv2/jobs.h"

namespace QVPKLibV2 {

// contentKey: null for a random key; else exactly request.keyLength bytes. helpers: the threads
// that read and encipher small files (0: one per core); the container is the same for any count.
int RunEncryptJobWithContentKey(const JobRequest& request, JobHost& host,
                                const vpk::SecureBytes* contentKey, std::size_t helpers = 0);

}  // namespace QVPKLibV2
