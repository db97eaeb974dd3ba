/*
 * A made-up job library for the progress-dialog gallery. RunRequest plays a JobScript on the
 * calling thread: it fills a block, sends each progress code to the window and message that
 * SetProgressWindow stored, and lets the answers decide whether the job goes on. Window, message,
 * running flag, counters, last error and answer list all sit under m_mutex, so the dialog can read
 * them while the job runs. The expected order is SetProgressWindow, then RunRequest, then
 * LastError and Answers; ClearProgressWindow detaches the window, and any later message is only
 * recorded.
 */
#include "tests/gallery/scripted_job_library.h"

#include <type_traits>

namespace vpkui {
namespace {

constexpr int kCancelled = vpk::kCodeCancelled;
constexpr int kBusy = vpk::kCodeBusy;
constexpr int kRefused = vpk::kCodeRefused;

// A non-zero answer cancels, except to the overwrite question, whose answers 1 to 4 go on.
bool Cancels(std::uint32_t code, LRESULT answer) {
  // Any overwrite answer outside kOverwriteYes..kOverwriteNoToAll cancels, including one the
  // dialog does not know.
  if (code == vpk::PROGRESS_DEC_OVERWRITE) {
    return answer < vpk::kOverwriteYes || answer > vpk::kOverwriteNoToAll;
  }
  return answer != 0;
}

}  // namespace

template <class CharT>
int ScriptedJobLibrary<CharT>::SetProgressWindow(vpk::ProgressWindow handle,
                                                 std::uint32_t message) {
  const auto window = static_cast<HWND>(handle);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A null or destroyed handle detaches and returns 0, so later messages are recorded but not
  // sent.
  if (window == nullptr || !::IsWindow(window)) {
    m_window = nullptr;
    m_message = 0;
    return 0;
  }
  m_window = window;
  m_message = message;
  return 1;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::RunRequest(const Text& request) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_runs;
    // A second request made while one runs fails with kBusy and leaves m_request alone; m_runs has
    // already counted it, so Runs counts attempts, not jobs.
    if (m_running) {
      m_kind = vpk::kErrorLibrary;
      m_code = kBusy;
      m_text.clear();
      return kBusy;
    }
    // Refused before anything is sent: no start and no end message, only the error that LastError
    // reports.
    if (m_script.refuse) {
      m_kind = vpk::kErrorLibrary;
      m_code = kRefused;
      m_text.clear();
      return kRefused;
    }
    m_running = true;
    m_request = request;
  }
  // The job runs without the lock, so the other methods, which all lock, stay callable while Send
  // waits for the dialog.
  const int result = m_script.decrypt ? RunDecrypt() : RunEncrypt();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_running = false;
  m_stoppedAt = ::GetTickCount();
  return result;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::IsRunning() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_running) return 1;
  // Example: with lingerMs 500 and a job that stopped at tick 10000, this returns 1 until tick
  // 10500. With no run yet, it returns 0.
  return m_runs > 0 && ::GetTickCount() - m_stoppedAt < m_script.lingerMs ? 1 : 0;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::ClearProgressWindow() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_window = nullptr;
  m_message = 0;
  // Counted so the gallery can report job.clears.
  ++m_clears;
  return 1;
}

template <class CharT>
vpkapp::LibraryErrorOf<CharT> ScriptedJobLibrary<CharT>::LastError() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Holds whatever the last End or rejected request set.
  return {m_kind, m_code, m_text, m_detail};
}

template <class CharT>
std::vector<typename ScriptedJobLibrary<CharT>::Answer> ScriptedJobLibrary<CharT>::Answers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy taken under the lock, so the caller can read it while the job still appends.
  return m_answers;
}

template <class CharT>
typename ScriptedJobLibrary<CharT>::Text ScriptedJobLibrary<CharT>::Request() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_request;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::Runs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::Clears() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clears;
}

template <class CharT>
LRESULT ScriptedJobLibrary<CharT>::Send(std::uint32_t code, void* block) {
  HWND window = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    window = m_window;
    message = m_message;
  }
  // As the libraries do: nothing goes out when the target is no window at that moment.
  LRESULT answer = 0;
  // Window and message were copied under the lock, but the send itself happens without it. A
  // target that is gone gets nothing, and answer stays 0.
  if (window != nullptr && ::IsWindow(window)) {
    answer = ::SendMessageW(window, message, code, reinterpret_cast<LPARAM>(block));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Every code is recorded, delivered or not, in sending order; this list becomes job.answers.
  m_answers.push_back({code, answer});
  return answer;
}

template <class CharT>
int ScriptedJobLibrary<CharT>::End(std::uint32_t endCode, int kind, int code, const Text& text) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kind = kind;
    m_code = code;
    // Detail is reported only for a failure.
    m_detail = kind == 0 ? 0 : m_script.failDetail;
    m_text = text;
  }
  // The first field is 1 on success and 0 otherwise. The answer to the end message is recorded but
  // never checked.
  typename JobBlocks<CharT>::JobEnd block{kind == 0 ? 1u : 0u, m_script.containerPath.c_str()};
  Send(endCode, &block);
  // Success returns 0. A failure returns its code, or -1 when that code is 0, so a failure never
  // looks like success. Example: fail-kind1 returns 10.
  return kind == 0 ? 0 : (code != 0 ? code : -1);
}

template <class CharT>
void ScriptedJobLibrary<CharT>::Pause() const {
  // Sleeps on the job's thread; pauseMs 0 means no wait.
  if (m_script.pauseMs != 0) ::Sleep(m_script.pauseMs);
}

template <class CharT>
int ScriptedJobLibrary<CharT>::RunEncrypt() {
  // The legacy job counts whole 16-byte blocks and has no item-end message; its code 5 advances
  // the current file.
  constexpr bool kLegacy = std::is_same_v<CharT, char>;
  const auto sizeOf = [](const ScriptedItem<CharT>& item) {
    // Legacy sizes are rounded up to whole blocks: 30 becomes 32, 40 becomes 48 and 0 stays 0, so
    // small-total's total is 80 instead of 70.
    return kLegacy ? (item.size + 15) / 16 * 16 : item.size;
  };
  typename JobBlocks<CharT>::Encrypt block{};
  block.outputPath = m_script.containerPath.c_str();
  for (const auto& item : m_script.items) block.totalBytes += sizeOf(item);
  // A cancel still sends the end message, with kind 1 and kCancelled, so the dialog always sees an
  // end after a start.
  const auto cancelled = [this] { return End(vpk::PROGRESS_ENC_END, 1, kCancelled, Text()); };

  if (Cancels(vpk::PROGRESS_ENC_START, Send(vpk::PROGRESS_ENC_START, &block))) return cancelled();
  for (const auto& item : m_script.items) {
    Pause();
    block.itemPath = item.name.c_str();
    block.itemBytes = sizeOf(item);
    block.itemDoneBytes = 0;
    if (Cancels(vpk::PROGRESS_ENC_ITEM_START, Send(vpk::PROGRESS_ENC_ITEM_START, &block))) {
      return cancelled();
    }
    // An empty item gets no advances, which also keeps the division below from dividing by zero.
    const int steps = block.itemBytes == 0 ? 0 : m_script.advancesPerItem;
    for (int step = 1; step <= steps; ++step) {
      Pause();
      const std::uint64_t itemDone =
          block.itemBytes * static_cast<std::uint64_t>(step) / static_cast<std::uint64_t>(steps);
      block.doneBytes += itemDone - block.itemDoneBytes;
      if (kLegacy) {
        // The legacy overall advance goes out while itemDoneBytes still holds the previous step;
        // the file advance below then carries the new value.
        if (Cancels(vpk::PROGRESS_ENC_ADVANCE, Send(vpk::PROGRESS_ENC_ADVANCE, &block))) {
          return cancelled();
        }
      }
      block.itemDoneBytes = itemDone;
      const std::uint32_t code = kLegacy ? QVPKLibV1::PROGRESS_ENC_FILE_ADVANCE
                                         : static_cast<std::uint32_t>(vpk::PROGRESS_ENC_ADVANCE);
      if (Cancels(code, Send(code, &block))) return cancelled();
    }
    // Only the current library sends an item end.
    if (!kLegacy) {
      if (Cancels(vpk::PROGRESS_ENC_ITEM_END, Send(vpk::PROGRESS_ENC_ITEM_END, &block))) {
        return cancelled();
      }
    }
  }
  Pause();
  // failKind 0 ends successfully; the other kinds end with the scripted failure.
  return End(vpk::PROGRESS_ENC_END, m_script.failKind, m_script.failCode, m_script.failText);
}

template <class CharT>
int ScriptedJobLibrary<CharT>::RunDecrypt() {
  typename JobBlocks<CharT>::Decrypt block{};
  block.containerPath = m_script.containerPath.c_str();
  for (const auto& item : m_script.items) block.totalBytes += item.size;
  const auto cancelled = [this] { return End(vpk::PROGRESS_DEC_END, 1, kCancelled, Text()); };

  if (Cancels(vpk::PROGRESS_DEC_START, Send(vpk::PROGRESS_DEC_START, &block))) return cancelled();
  // Once a "to all" answer is given, later items are not asked again; 0 means none yet.
  LRESULT remembered = 0;  // a "to all" answer
  for (const auto& item : m_script.items) {
    Pause();
    Text outputPath = m_script.outputFolder;
    outputPath += CharT('\\');
    outputPath += item.name;
    block.itemName = item.name.c_str();
    // Only the wide block is given itemOutputPath.
    if constexpr (std::is_same_v<CharT, wchar_t>) block.itemOutputPath = outputPath.c_str();
    block.itemBytes = item.size;
    block.itemDoneBytes = 0;
    if (Cancels(vpk::PROGRESS_DEC_ITEM_START, Send(vpk::PROGRESS_DEC_ITEM_START, &block))) {
      return cancelled();
    }
    bool restore = true;
    if (item.askOverwrite) {
      LRESULT answer = remembered;
      if (answer == 0) {
        typename JobBlocks<CharT>::Overwrite query{outputPath.c_str(), item.existing,
                                                   item.incoming};
        answer = Send(vpk::PROGRESS_DEC_OVERWRITE, &query);
        if (Cancels(vpk::PROGRESS_DEC_OVERWRITE, answer)) return cancelled();
        if (answer == vpk::kOverwriteYesToAll || answer == vpk::kOverwriteNoToAll) {
          remembered = answer;
        }
      }
      // No and no-to-all skip restoring this item.
      restore = answer == vpk::kOverwriteYes || answer == vpk::kOverwriteYesToAll;
    }
    if (restore) {
      const int steps = item.size == 0 ? 0 : m_script.advancesPerItem;
      for (int step = 1; step <= steps; ++step) {
        Pause();
        const std::uint64_t itemDone =
            item.size * static_cast<std::uint64_t>(step) / static_cast<std::uint64_t>(steps);
        block.doneBytes += itemDone - block.itemDoneBytes;
        block.itemDoneBytes = itemDone;
        if (Cancels(vpk::PROGRESS_DEC_ADVANCE, Send(vpk::PROGRESS_DEC_ADVANCE, &block))) {
          return cancelled();
        }
      }
    } else {
      // The skipped item's bytes are added at once, so doneBytes still reaches totalBytes.
      block.doneBytes += item.size;  // a skipped file counts as done
    }
    if (Cancels(vpk::PROGRESS_DEC_ITEM_END, Send(vpk::PROGRESS_DEC_ITEM_END, &block))) {
      return cancelled();
    }
  }
  Pause();
  return End(vpk::PROGRESS_DEC_END, m_script.failKind, m_script.failCode, m_script.failText);
}

// The member definitions live in this file, so both character types are instantiated here.
template class ScriptedJobLibrary<wchar_t>;
template class ScriptedJobLibrary<char>;

}  // namespace vpkui
