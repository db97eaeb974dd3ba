/*
 * Creates a system mutex and throws when creation fails. CSingleLock holds it at most once per
 * lock object and releases it in Unlock or in its destructor.
 */
#include "winfw/sync.h"

#include <system_error>

namespace winfw {

CMutex::CMutex(bool initiallyOwn, const wchar_t* name)
    : m_handle(::CreateMutexW(nullptr, initiallyOwn ? TRUE : FALSE, name)) {
  if (!m_handle) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateMutex");
  }
}

bool CSingleLock::Lock(DWORD timeoutMs) {
  if (m_locked) return true;
  const DWORD result = ::WaitForSingleObject(m_mutex.Handle(), timeoutMs);
  // WAIT_ABANDONED also gives ownership, so it counts as acquired.
  m_locked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  return m_locked;
}

void CSingleLock::Unlock() {
  if (!m_locked) return;
  ::ReleaseMutex(m_mutex.Handle());
  m_locked = false;
}

}  // namespace winfw
