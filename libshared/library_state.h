#pragma once
// The process-wide state of one format library: progress target, running flag and last error.
// Each item has its own binary lock (a std::mutex), and no method ever holds two of them at once:
// a reader of two items may see them from different moments, which every caller tolerates.

#include <cstdint>
#include <mutex>
#include <utility>

#include "libshared/progress_window.h"

namespace vpk {

// The last error pair: kind 0 none, 1 library code, 2 OS error (its text is the path involved).
struct ErrorPair {
  int kind = 0;
  int code = 0;
  int detail = 0;  // what was damaged, for a damaged container (ContainerDamageDetail)
};

// Text is the library's text type: std::wstring for the current library, std::string for the
// legacy one.
template <class Text>
class LibraryStateT {
 public:
  LibraryStateT() = default;
  LibraryStateT(const LibraryStateT&) = delete;
  LibraryStateT& operator=(const LibraryStateT&) = delete;

  // Lock 1 and lock 2, one after the other.
  void SetTarget(const ProgressTarget& target) {
    {
      std::lock_guard<std::mutex> lock(m_windowLock);
      m_window = target.window;
    }
    std::lock_guard<std::mutex> lock(m_messageLock);
    m_message = target.message;
  }
  ProgressTarget Target() const {
    ProgressTarget target;
    {
      std::lock_guard<std::mutex> lock(m_windowLock);
      target.window = m_window;
    }
    std::lock_guard<std::mutex> lock(m_messageLock);
    target.message = m_message;
    return target;
  }

  // Lock 3. Test and set under one holding: true when the flag was clear and is now set.
  bool TryBeginRun() {
    std::lock_guard<std::mutex> lock(m_runningLock);
    if (m_running != 0) return false;
    m_running = 1;
    return true;
  }
  void EndRun() {
    std::lock_guard<std::mutex> lock(m_runningLock);
    m_running = 0;
  }
  int IsRunning() const {
    std::lock_guard<std::mutex> lock(m_runningLock);
    return m_running;
  }

  // Lock 4, then lock 5.
  void SetLastError(int kind, int code, Text text, int detail = 0) {
    {
      std::lock_guard<std::mutex> lock(m_errorLock);
      m_error = ErrorPair{kind, code, detail};
    }
    std::lock_guard<std::mutex> lock(m_errorTextLock);
    m_errorText = std::move(text);
  }
  void ClearLastError() { SetLastError(0, 0, Text()); }
  ErrorPair LastError() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_error;
  }
  Text LastErrorText() const {
    std::lock_guard<std::mutex> lock(m_errorTextLock);
    return m_errorText;
  }

 private:
  mutable std::mutex m_windowLock;  // lock 1
  ProgressWindow m_window = nullptr;
  mutable std::mutex m_messageLock;  // lock 2
  std::uint32_t m_message = 0;
  mutable std::mutex m_runningLock;  // lock 3
  int m_running = 0;
  mutable std::mutex m_errorLock;  // lock 4
  ErrorPair m_error;
  mutable std::mutex m_errorTextLock;  // lock 5
  Text m_errorText;
};

}  // namespace vpk
