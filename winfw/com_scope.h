#pragma once
// ComScope: COM on the calling thread for the life of the object. It joins an apartment the
// thread already has (and leaves it as it was); it initialises a single-threaded apartment
// otherwise and uninitialises it at the end. ComPtr: one reference to a COM object, released at
// the end.

#include <objbase.h>

#include <memory>

namespace winfw {

class ComScope {
 public:
  ComScope()
      : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(m_result)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // COM objects can be created on this thread.
  bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }
  // The thread is in a single-threaded apartment (what the shell's dialogs want).
  bool SingleThreaded() const { return SUCCEEDED(m_result); }

 private:
  HRESULT m_result;
};

struct ComRelease {
  void operator()(IUnknown* object) const noexcept { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease>;

}  // namespace winfw
