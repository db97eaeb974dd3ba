#pragma once
// ScriptedJobLibrary: a stand-in for a format library that runs a made-up job, so the progress
// dialogs can be shown and driven without real files. Like the real libraries it sends its progress
// messages from the thread that called RunRequest with SendMessageW (wParam = code, lParam = the
// block of that library's layout), stops when an answer cancels, records its last error before it
// sends the end code, and notes every answer it received.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libshared/progress.h"
#include "app/format_library.h"
#include "ui/job_blocks.h"

namespace vpkui {

template <class CharT>
struct ScriptedItem {
  std::basic_string<CharT> name;  // encryption: the source path; decryption: the entry's name
  std::uint64_t size = 0;
  // Decryption: the job asks before it restores this item (unless an earlier "to all" answer
  // settled it), with these attribute blocks.
  bool askOverwrite = false;
  vpk::AttributeData existing{};
  vpk::AttributeData incoming{};
};

template <class CharT>
struct JobScript {
  bool decrypt = false;
  std::basic_string<CharT> containerPath;
  // Decryption: the folder the items' output paths are built in.
  std::basic_string<CharT> outputFolder;
  std::vector<ScriptedItem<CharT>> items;
  int advancesPerItem = 2;  // codes 4 / 14 (and legacy 5) per non-empty item
  DWORD pauseMs = 0;        // before every item, every advance and the end code
  // How the job ends when nothing cancels it: success, or this last error.
  int failKind = 0;
  int failCode = 0;
  int failDetail = 0;
  std::basic_string<CharT> failText;
  // RunRequest refuses the request at once (1, 5): no progress message, no end message.
  bool refuse = false;
  // The running flag stays set this long after RunRequest has returned.
  DWORD lingerMs = 0;
};

template <class CharT>
class ScriptedJobLibrary final : public vpkapp::FormatLibrary<CharT> {
 public:
  using Text = std::basic_string<CharT>;
  struct Answer {
    std::uint32_t code;
    LRESULT answer;
  };

  explicit ScriptedJobLibrary(JobScript<CharT> script) : m_script(std::move(script)) {}

  // Not asked of a job's library by the progress dialogs.
  int IsContainerFile(const Text&) override { return 0; }
  int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message) override;
  int RunRequest(const Text& request) override;
  int IsRunning() override;
  int ClearProgressWindow() override;
  vpkapp::LibraryErrorOf<CharT> LastError() override;

  // What the job saw: every message it sent with the answer, in order; the request it was given.
  std::vector<Answer> Answers() const;
  Text Request() const;
  // Number of RunRequest / ClearProgressWindow calls.
  int Runs() const;
  int Clears() const;

 private:
  // Sends one message and notes the answer.
  LRESULT Send(std::uint32_t code, void* block);
  // Records the last error, sends the end code and gives RunRequest's result.
  int End(std::uint32_t endCode, int kind, int code, const Text& text);
  int RunEncrypt();
  int RunDecrypt();
  void Pause() const;

  const JobScript<CharT> m_script;
  mutable std::mutex m_mutex;  // guards everything below
  HWND m_window = nullptr;
  UINT m_message = 0;
  bool m_running = false;
  DWORD m_stoppedAt = 0;
  int m_kind = 0;
  int m_code = 0;
  int m_detail = 0;
  Text m_text;
  Text m_request;
  std::vector<Answer> m_answers;
  int m_runs = 0;
  int m_clears = 0;
};

extern template class ScriptedJobLibrary<wchar_t>;
extern template class ScriptedJobLibrary<char>;

}  // namespace vpkui
