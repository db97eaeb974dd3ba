#pragma once
// Rules both libraries' jobs follow in the same way: asking the progress window (a non-zero
// answer cancels), the end of a job, where an extract job writes (the output-root rule), and
// whether a restored file may replace an existing one (the overwrite decision, with "to all"
// answers remembered for the rest of the job). Paths here are wide; the legacy library converts
// its ANSI paths, so a double-byte character is never cut at a trail byte that looks like "\".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libshared/library_error.h"
#include "libshared/progress.h"
#include "libv2/mfcex/file_times.h"
#include "libv2/mfcex/path_w.h"
#include "libv2/mfcex/safe_file_w.h"

namespace vpk {

// Sends code with block; a non-zero answer throws Uvx::kCancelled.
template <class Uvx>
void SendOrCancel(ProgressSink& sink, std::uint32_t code, void* block) {
  if (sink.Send(code, block) != 0) throw Uvx::kCancelled;
}

// Stores the job's error (kind 0 on success) through host.RecordError, sends the end message
// {success, path} and returns the job's result: 0, or ResultCode of the error.
template <class Host, class Text>
int FinishJob(Host& host, const LibraryErrorT<Text>& error, std::uint32_t endCode,
              const Text& path) {
  host.RecordError(error);
  JobEndBlockT<typename Text::value_type> block{error.kind == 0 ? 1u : 0u, path.c_str()};
  host.Send(endCode, &block);
  return error.kind == 0 ? 0 : ResultCode(error);
}

// The system's attribute data as the 36-byte block the formats and the overwrite query use.
AttributeData ToAttributeData(const QVPKLibV2::MFCEx::AttributeDataW& data);
QVPKLibV2::MFCEx::FileTime LastWriteOf(const AttributeData& data);

// "X:\" is a drive root, which is never created.
bool IsDriveRoot(const std::wstring& path);

// The folder an extract job restores into: the output folder itself (EDO 0), or a subfolder
// named after the container's file name without its last two extensions (report.doc.vpak gives
// report; EDO 1), left out with EDO 2 when the container holds no entry or exactly one top-level
// entry that is a folder.
struct OutputRootPolicy {
  bool folderPerContainer = true;
  bool skipFolderForSingleFolder = false;
};
std::wstring OutputRoot(const std::wstring& outputFolder, const std::wstring& containerPath,
                        const OutputRootPolicy& policy, std::size_t topLevelEntries,
                        bool onlyTopLevelIsFolder);

// A target that a job re-creates (container or restored file): an existing read-only file or a
// folder refuses it, as the system refuses to re-create one; throws CFileExceptionW (access
// denied, the path). Returns whether a file exists there (one the job will replace).
bool RefuseReadOnlyTarget(const std::wstring& path);

// A number equal for paths that may name the same file, equal but for case (Windows file systems
// ignore it), and rarely for others.
std::uint64_t PathKey(const std::wstring& path);

// The times to give a restored file or folder; a time that is not present is left as it is.
struct RestoreTimes {
  QVPKLibV2::MFCEx::FileTime value[3] = {};  // creation, last access, last write
  bool present[3] = {};
  const QVPKLibV2::MFCEx::FileTime* Get(int i) const { return present[i] ? &value[i] : nullptr; }
};

// The three times of an attribute data block, all present.
RestoreTimes TimesOf(const AttributeData& data);

// Restores one file at `path`: `write` writes its data into the open file; then its times (times
// the system refuses are left as they are), its attributes and its name. The file is written
// under no name, or a temporary one, and replaces what is at `path` only when complete. An
// existing read-only file or a folder there refuses it (RefuseReadOnlyTarget); where the system
// makes files without a name, the target is looked at only then, by naming the file: the usual
// case, nothing there, costs no look-up before.
void RestoreFileAt(const std::wstring& path, const RestoreTimes& times, std::uint32_t attributes,
                   const std::function<void(QVPKLibV2::MFCEx::CFileW&)>& write);

// The overwrite decision of one job (AO 0: ask; 1: overwrite; 2: ask only when the existing file
// is newer, by whole seconds of last write time).
class OverwriteDecision {
 public:
  OverwriteDecision(bool askBeforeOverwrite, bool askOnlyIfExistingNewer)
      : m_ask(askBeforeOverwrite), m_onlyIfNewer(askOnlyIfExistingNewer) {}

  // Whether the file at `path` is written. `stored` is the entry's attribute data; query is the
  // job's OverwriteQueryBlock (its path already set): its blocks are filled here before it is
  // sent as PROGRESS_DEC_OVERWRITE. An answer other than 1 to 4 throws Uvx::kCancelled.
  template <class Uvx, class CharT>
  bool ShouldWrite(const std::wstring& path, const AttributeData& stored, ProgressSink& sink,
                   OverwriteQueryBlockT<CharT>& query) {
    query.existing = AttributeData{};
    query.container = AttributeData{};
    const int decided = Decide(path, stored, query.existing);
    if (decided >= 0) return decided == 1;
    query.container = stored;
    const std::intptr_t answer = sink.Send(PROGRESS_DEC_OVERWRITE, &query);
    if (answer < kOverwriteYes || answer > kOverwriteNoToAll) throw Uvx::kCancelled;
    m_answer = answer;
    return answer == kOverwriteYes || answer == kOverwriteYesToAll;
  }

 private:
  // 1 write, 0 skip, -1 ask; `existing` is filled when times were compared.
  int Decide(const std::wstring& path, const AttributeData& stored, AttributeData& existing) const;

  bool m_ask;
  bool m_onlyIfNewer;
  std::intptr_t m_answer = 0;
};

}  // namespace vpk
