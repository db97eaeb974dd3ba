#include "crypto/secure_buffer.h"

#include <cstring>

namespace vpk {

void SecureWipe(void* data, std::size_t n) noexcept {
#if defined(__GNUC__)
  // memset at full speed (scrypt wipes 128 MiB); the empty asm that may read the memory keeps
  // the optimiser from dropping the stores.
  if (n == 0) return;
  std::memset(data, 0, n);
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
  while (n-- != 0) *p++ = 0;
#endif
}

}  // namespace vpk
