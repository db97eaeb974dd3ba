#pragma once
// The encryption job's entry with its content key given. RunEncryptJob passes none, so a fresh
// random key is drawn; tests pass a fixed key to compare containers byte for byte.

#include <cstddef>
#include <cstdint>

#include "crypto/secure_buffer.h"
#include "libv2/jobs.h"

namespace QVPKLibV2 {

// contentKey: null for a random key; else exactly request.keyLength bytes. helpers: the threads
// that read and encipher small files (0: one per core); the container is the same for any count.
int RunEncryptJobWithContentKey(const JobRequest& request, JobHost& host,
                                const vpk::SecureBytes* contentKey, std::size_t helpers = 0);

// Test seam: scrypt's cost (log2 N, which readers accept from 10 to 20) for the protected
// containers written after this call; writers use 17. Tests, fuzz seeds and benchmarks only.
void SetProtectedWriterCostForTests(std::uint32_t log2N);

}  // namespace QVPKLibV2
