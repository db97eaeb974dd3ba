#pragma once
// scrypt (RFC 7914): the password stretched through 128 x r x 2^log2N bytes of memory.

#include <cstddef>
#include <cstdint>

#include "crypto/secure_buffer.h"

namespace vpk {

// Bytes of memory scrypt takes for these parameters (its large array; the rest is small).
std::uint64_t ScryptMemory(std::uint32_t log2N, std::uint32_t r);

// scrypt(password, salt, N = 2^log2N, r, p, length). Throws std::invalid_argument for parameters
// outside 1 <= log2N <= 30, 1 <= r, 1 <= p with p x r < 2^30, and std::bad_alloc when the memory
// cannot be had. Every intermediate value is wiped.
SecureBytes Scrypt(const std::uint8_t* password, std::size_t passwordLength,
                   const std::uint8_t* salt, std::size_t saltLength, std::uint32_t log2N,
                   std::uint32_t r, std::uint32_t p, std::size_t length);

}  // namespace vpk
