#pragma once
// The encryption and decryption front-ends' flows: from paths and settings to a request for the
// library of the chosen format, asking what they must through FrontEndQuestions (dialogs in the
// program, a script in the tests). Two twins, one body: wide text and the current library,
// ANSI text and the legacy one. Every outcome has been told the user; the result says how the run
// ended (the exit code).

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/run_outcome.h"
#include "app/string_source.h"
#include "ui/front_end_questions.h"

namespace vpkui {

struct FlowContext {
  const vpkapp::AppSettings& settings;
  std::wstring programFolder;  // ends with "\"
  const vpkapp::StringSource& strings;
};

// All paths into one container named after the first.
template <class CharT>
vpkapp::RunOutcome EncryptFlow(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                               const std::vector<std::basic_string<CharT>>& paths);
// One container, to its end.
template <class CharT>
vpkapp::RunOutcome DecryptFlow(const FlowContext& context, FrontEndQuestions<CharT>& questions,
                               const std::basic_string<CharT>& container);

}  // namespace vpkui
