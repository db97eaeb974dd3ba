#pragma once
// Buffers for secrets: passwords, password keys, content keys and key schedules are zeroed when
// they are dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vpk {

// Zeroes n bytes in a way the optimiser may not remove.
void SecureWipe(void* data, std::size_t n) noexcept;

template <class T>
struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() noexcept = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    SecureWipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const ZeroingAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const ZeroingAllocator<U>&) const noexcept { return false; }
};

// A byte vector whose storage is zeroed on release (and on every reallocation).
using SecureBytes = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

// Wipes a string's characters in place (for password texts held in ordinary strings).
template <class String>
void WipeString(String& s) noexcept {
  if (!s.empty()) SecureWipe(&s[0], s.size() * sizeof(s[0]));
  s.clear();
}

// Wipes a string that holds a secret when the scope ends, however it ends.
template <class String>
class WipeOnExit {
 public:
  explicit WipeOnExit(String& text) noexcept : m_text(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { WipeString(m_text); }

 private:
  String& m_text;
};

}  // namespace vpk
