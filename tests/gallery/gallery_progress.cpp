// Gallery entries of the progress dialogs:
//   encrypt-progress real-v2 REQUEST [HOLD]   a real encryption by the current library
//   encrypt-progress real-v1 REQUEST [HOLD]   the same by the legacy library (request in ANSI)
//   encrypt-progress scripted NAME [HOLD]     a made-up job (ScriptedJobLibrary), wide
//   encrypt-progress scripted-v1 NAME [HOLD]  the same with the legacy library's ANSI blocks
// and likewise decrypt-progress. Scripts: slow, zero-total, small-total, fail-kind2, fail-kind1,
// unsafe-name, refused, legacy-name, overwrite-twice, ask-once.
// HOLD is hold-at-CODE: the dialog takes up the first progress message with that code only once
// Cancel was pressed (or after 15 s), as if the user pressed it while the job waited there, so a
// test can cancel a real job at a known point (code 3: its output is being written); or
// hold-after-CODE: the dialog answers that message first, then waits for Cancel in the same way
// (the user pressed Cancel while the job was busy before its next message).
// Result: result (DoModal), answers (code:answer of every progress message, in order),
// final.overall / final.item (bar positions when the job ended), report (the failure box's
// text on one line: a line break written as \n, a backslash as \\), outcome (0 done, 1 failed,
// 2 cancelled); scripted jobs add
// job.answers (what the job received), job.runs and job.clears.

#include <windows.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "libshared/codepage.h"
#include "libv1/legacy_library.h"
#include "tests/gallery/gallery.h"
#include "ui/decrypt_progress_dlg.h"
#include "ui/encrypt_progress_dlg.h"
#include "tests/gallery/scripted_job_library.h"

namespace {

using vpkui::JobScript;
using vpkui::ScriptedItem;

// A progress dialog that notes the answer it gave to each progress message, and can hold one.
template <class Dialog>
class RecordingDialog final : public Dialog {
 public:
  using Dialog::Dialog;
  std::string answers;
  WPARAM holdAt = 0;     // a progress code held before it is handled; 0 holds nothing
  WPARAM holdAfter = 0;  // one held after it is handled

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    const bool progress = message == this->ProgressMessage();
    if (progress && holdAt != 0 && wParam == holdAt) {
      holdAt = 0;
      WaitForCancel();
    }
    const bool handled = Dialog::OnMessage(message, wParam, lParam, result);
    if (progress && holdAfter != 0 && wParam == holdAfter) {
      holdAfter = 0;
      WaitForCancel();
    }
    if (handled && message == this->ProgressMessage()) {
      if (!answers.empty()) answers += ',';
      answers += std::to_string(wParam) + ':' + std::to_string(result);
    }
    return handled;
  }

 private:
  // Runs the dialog's messages (the job waits meanwhile) until Cancel was pressed. A modal
  // dialog is shown by its message loop the first time the queue is empty; the job may reach the
  // held message before that (on a busy machine it often does), and this loop stands in for the
  // dialog's own meanwhile, so it shows the dialog in the same way: a user presses Cancel on a
  // dialog they see.
  void WaitForCancel() {
    const DWORD start = ::GetTickCount();
    while (!this->CancelRequested() && ::GetTickCount() - start < 15000) {
      MSG msg;
      if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE) {
        if (::IsWindowVisible(this->m_hWnd) == FALSE) ::ShowWindow(this->m_hWnd, SW_SHOWNORMAL);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        continue;
      }
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      if (::IsDialogMessageW(this->m_hWnd, &msg) == FALSE) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
  }
};

template <class CharT>
std::basic_string<CharT> Text(const std::wstring& text);
template <>
std::wstring Text<wchar_t>(const std::wstring& text) {
  return text;
}
template <>
std::string Text<char>(const std::wstring& text) {
  return vpk::WideToAnsi(text);
}

vpk::AttributeData Attributes(std::uint32_t size, WORD year) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = 3;
  time.wDay = 14;
  time.wHour = 9;
  time.wMinute = 26;
  time.wSecond = 53;
  FILETIME file{};
  ::SystemTimeToFileTime(&time, &file);
  vpk::AttributeData data{};
  data.attributes = FILE_ATTRIBUTE_ARCHIVE;
  data.lastWriteLow = file.dwLowDateTime;
  data.lastWriteHigh = file.dwHighDateTime;
  data.creationLow = data.lastAccessLow = file.dwLowDateTime;
  data.creationHigh = data.lastAccessHigh = file.dwHighDateTime;
  data.sizeLow = size;
  return data;
}

// The scripts by name; false for an unknown one.
template <class CharT>
bool MakeScript(const std::wstring& name, bool decrypt, JobScript<CharT>& script) {
  const auto item = [](const std::wstring& path, std::uint64_t size) {
    ScriptedItem<CharT> made;
    made.name = Text<CharT>(path);
    made.size = size;
    return made;
  };
  script.decrypt = decrypt;
  script.containerPath = Text<CharT>(L"C:\\ユーザー\\書類\\報告書.vpak");
  script.outputFolder = Text<CharT>(L"C:\\ユーザー\\書類\\報告書");
  const std::wstring folder = decrypt ? L"" : L"C:\\ユーザー\\書類\\";
  if (name == L"slow") {  // long enough to press Cancel, once or twice
    script.items = {item(folder + L"第一章.txt", 1 << 20),
                    item(folder + L"第二章.txt", 1 << 20), item(folder + L"図版.png", 3 << 20)};
    script.advancesPerItem = 5;
    script.pauseMs = 250;
  } else if (name == L"zero-total") {  // only empty files
    script.items = {item(folder + L"空.txt", 0), item(folder + L"empty.log", 0)};
  } else if (name == L"small-total") {  // a total below 100 bytes
    script.items = {item(folder + L"short.txt", 30), item(folder + L"短い.txt", 40)};
  } else if (name == L"fail-kind2") {  // a system error naming the file
    script.items = {item(folder + L"第一章.txt", 5000)};
    script.failKind = 2;
    script.failCode = ERROR_ACCESS_DENIED;
    script.failText = Text<CharT>(L"C:\\ユーザー\\書類\\第一章.txt");
  } else if (name == L"fail-kind1") {  // a library code without a text of its own
    script.items = {item(folder + L"第一章.txt", 5000)};
    script.failKind = 1;
    script.failCode = 10;
  } else if (name == L"unsafe-name") {  // a damaged container: an entry named outside its folder
    script.items = {item(folder + L"第一章.txt", 5000)};
    script.failKind = 1;
    script.failCode = 10;
    script.failDetail = 1;
    script.failText = Text<CharT>(L"..\\秘密.txt");
  } else if (name == L"refused") {  // the library refuses the request: no job, no end message
    script.refuse = true;
  } else if (name == L"legacy-name") {  // the legacy library's unrepresentable name
    script.failKind = 1;
    script.failCode = 3;
  } else if (name == L"overwrite-twice" && decrypt) {  // two questions, a file in between
    script.items = {item(L"報告書.txt", 1023), item(L"readme.txt", 2000),
                    item(L"図版.png", 3 << 20)};
    script.items[0].askOverwrite = true;
    script.items[0].existing = Attributes(1023, 2023);
    script.items[0].incoming = Attributes(1024, 2024);
    script.items[2].askOverwrite = true;
    script.items[2].existing = Attributes(1 << 20, 2022);
    script.items[2].incoming = Attributes(3 << 20, 2024);
    script.pauseMs = 100;
  } else if (name == L"ask-once" && decrypt) {  // one question right after the item starts
    script.items = {item(L"報告書.txt", 1023)};
    script.items[0].askOverwrite = true;
    script.items[0].existing = Attributes(1023, 2023);
    script.items[0].incoming = Attributes(1024, 2024);
  } else {
    return false;
  }
  return true;
}

template <class CharT>
std::string AnswerList(
    const std::vector<typename vpkui::ScriptedJobLibrary<CharT>::Answer>& answers) {
  std::string out;
  for (const auto& a : answers) {
    if (!out.empty()) out += ',';
    out += std::to_string(a.code) + ':' + std::to_string(a.answer);
  }
  return out;
}

// One result line per value: a line break becomes \n, a backslash \\.
std::wstring OneLine(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\\') {
      out += L"\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// hold-at-CODE or hold-after-CODE (see above).
struct Hold {
  WPARAM at = 0;
  WPARAM after = 0;
};

Hold ParseHold(const std::vector<std::wstring>& args) {
  Hold hold;
  if (args.size() < 3) return hold;
  const std::wstring& option = args[2];
  for (const auto& [prefix, code] : {std::make_pair(std::wstring(L"hold-at-"), &hold.at),
                                     std::make_pair(std::wstring(L"hold-after-"), &hold.after)}) {
    if (option.rfind(prefix, 0) == 0) {
      *code = static_cast<WPARAM>(std::stoul(option.substr(prefix.size())));
    }
  }
  return hold;
}

template <class Dialog>
void ShowDialog(Dialog& dialog, const Hold& hold, gallery::Result& result) {
  dialog.holdAt = hold.at;
  dialog.holdAfter = hold.after;
  result.Set("result", static_cast<long long>(dialog.DoModal()));
  result.Set("answers", dialog.answers);
  result.Set("final.overall", static_cast<long long>(dialog.FinalOverallPosition()));
  result.Set("final.item", static_cast<long long>(dialog.FinalItemPosition()));
  result.Set("report", OneLine(dialog.ReportText()));
  result.Set("outcome", static_cast<long long>(dialog.Outcome()));
}

template <class Dialog, class CharT>
void RunScripted(const std::wstring& name, bool decrypt, const Hold& hold,
                 gallery::Result& result) {
  JobScript<CharT> script;
  if (!MakeScript(name, decrypt, script)) {
    result.Set("error", L"unknown script " + name);
    return;
  }
  vpkui::ScriptedJobLibrary<CharT> library(std::move(script));
  vpkui::JobLibraries libraries = vpkui::ProgramJobLibraries();
  std::string requestA;
  std::wstring requestW;
  if constexpr (std::is_same_v<CharT, wchar_t>) {
    libraries.current = &library;
    requestW = L"scripted " + name;
  } else {
    libraries.legacy = &library;
    requestA = "scripted " + vpk::WideToAnsi(name);
  }
  {
    RecordingDialog<Dialog> dialog(std::move(requestA), std::move(requestW), libraries);
    ShowDialog(dialog, hold, result);
  }  // the worker is joined here
  result.Set("job.answers", AnswerList<CharT>(library.Answers()));
  result.Set("job.runs", static_cast<long long>(library.Runs()));
  result.Set("job.clears", static_cast<long long>(library.Clears()));
}

template <class Dialog>
void RunEntry(const std::vector<std::wstring>& args, bool decrypt, gallery::Result& result) {
  const std::wstring mode = args.empty() ? std::wstring() : args[0];
  const std::wstring argument = args.size() > 1 ? args[1] : std::wstring();
  const Hold hold = ParseHold(args);
  if (mode == L"real-v2") {
    RecordingDialog<Dialog> dialog(std::string(), argument);
    ShowDialog(dialog, hold, result);
  } else if (mode == L"real-v1") {
    QVPKLibV1::StartLegacyLibrary();
    {
      RecordingDialog<Dialog> dialog(vpk::WideToAnsi(argument), std::wstring());
      ShowDialog(dialog, hold, result);
    }
    QVPKLibV1::EndLegacyLibrary();
  } else if (mode == L"scripted") {
    RunScripted<Dialog, wchar_t>(argument, decrypt, hold, result);
  } else if (mode == L"scripted-v1") {
    RunScripted<Dialog, char>(argument, decrypt, hold, result);
  } else {
    result.Set("error", L"unknown mode " + mode);
  }
}

VPK_GALLERY_ENTRY("encrypt-progress",
                  [](const std::vector<std::wstring>& args, gallery::Result& result) {
                    RunEntry<vpkui::CEncryptProgressDlg>(args, false, result);
                  });
VPK_GALLERY_ENTRY("decrypt-progress",
                  [](const std::vector<std::wstring>& args, gallery::Result& result) {
                    RunEntry<vpkui::CDecryptProgressDlg>(args, true, result);
                  });

}  // namespace
