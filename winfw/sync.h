#pragma once
// CMutex and CSingleLock: a named system mutex and a scoped holding of it; CWorkerThread: a
// thread that is joined when its owner goes.

#include <windows.h>

#include <functional>
#include <thread>

#include "winfw/handle.h"

namespace winfw {

class CMutex {
 public:
  // Creates (or opens) the named mutex; throws std::system_error when the system refuses.
  CMutex(bool initiallyOwn, const wchar_t* name);
  HANDLE Handle() const { return m_handle.Get(); }

 private:
  KernelHandle m_handle;
};

class CSingleLock {
 public:
  // Not locked until Lock.
  explicit CSingleLock(CMutex& mutex) : m_mutex(mutex) {}
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  ~CSingleLock() { Unlock(); }

  // True when the mutex was acquired within the time-out (also when its last owner died
  // holding it).
  bool Lock(DWORD timeoutMs = INFINITE);
  void Unlock();

 private:
  CMutex& m_mutex;
  bool m_locked = false;
};

// Runs a function on a thread of its own; the destructor waits for it to end.
class CWorkerThread {
 public:
  CWorkerThread() = default;
  explicit CWorkerThread(std::function<void()> work) : m_thread(std::move(work)) {}
  CWorkerThread(CWorkerThread&&) = default;
  CWorkerThread& operator=(CWorkerThread&& other) noexcept {
    Join();
    m_thread = std::move(other.m_thread);
    return *this;
  }
  ~CWorkerThread() { Join(); }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

}  // namespace winfw
