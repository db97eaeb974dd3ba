#pragma once
// What the read-only readers of both formats give a tool that shows or checks a container
// without restoring it: one listed entry per index entry, and the test pass that deciphers every
// file entry in restore order, throws the bytes away and reports as an extraction job does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crypto/byte_stream.h"
#include "libshared/job_rules.h"
#include "libshared/progress.h"
#include "libshared/progress_throttle.h"
#include "libv2/mfcex/file_times.h"

namespace vpk {

// One entry of an index, as a listing shows it.
struct ListedEntry {
  bool folder = false;
  std::uint64_t size = 0;  // 0 for a folder
  bool hasLastWrite = false;
  QVPKLibV2::MFCEx::FileTime lastWrite = 0;  // 100 ns since 1601 (UTC)
  std::uint32_t attributes = 0;
  std::wstring path;  // below the container's root, names joined by "/"
};

// Deciphers the data of entries[position] (a file entry) into the sink.
using EntryDecipherer = std::function<void(std::size_t position, ByteSink& sink)>;

namespace detail {

// Counts deciphered bytes and drops them; PROGRESS_DEC_ADVANCE as a restoring job sends it.
template <class Uvx>
class DiscardSink final : public ByteSink {
 public:
  DiscardSink(ProgressSink& progress, DecryptProgressBlockT<wchar_t>& block,
              ProgressThrottle& throttle)
      : m_progress(progress), m_block(block), m_throttle(throttle) {}
  void Write(const void*, std::size_t n) override {
    m_written += n;
    m_block.doneBytes += n;
    m_block.itemDoneBytes += n;
    if (n != 0 && m_throttle.Due()) SendOrCancel<Uvx>(m_progress, PROGRESS_DEC_ADVANCE, &m_block);
  }
  std::uint64_t Written() const { return m_written; }

 private:
  ProgressSink& m_progress;
  DecryptProgressBlockT<wchar_t>& m_block;
  ProgressThrottle& m_throttle;
  std::uint64_t m_written = 0;
};

}  // namespace detail

// The test pass over `entries` (restore order): PROGRESS_DEC_START, then for every entry
// PROGRESS_DEC_ITEM_START, PROGRESS_DEC_ADVANCE (throttled) and PROGRESS_DEC_ITEM_END, with a
// wide DecryptProgressBlock whose item output path is the entry's path in the container. decipher
// is called for every file entry, empty ones included; a file that yields other than its size in
// bytes is Uvx::kFormatError, and a non-zero progress answer throws Uvx::kCancelled. Nothing is
// written.
template <class Uvx>
void RunTestPass(const std::wstring& containerPath, const std::vector<ListedEntry>& entries,
                 ProgressSink& progress, const EntryDecipherer& decipher) {
  DecryptProgressBlockT<wchar_t> block{};
  block.containerPath = containerPath.c_str();
  for (const ListedEntry& entry : entries) block.totalBytes += entry.size;
  SendOrCancel<Uvx>(progress, PROGRESS_DEC_START, &block);
  ProgressThrottle throttle;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ListedEntry& entry = entries[i];
    const std::size_t slash = entry.path.rfind(L'/');
    block.itemOutputPath = entry.path.c_str();
    block.itemName = entry.path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
    block.itemBytes = entry.size;
    block.itemDoneBytes = 0;
    SendOrCancel<Uvx>(progress, PROGRESS_DEC_ITEM_START, &block);
    if (!entry.folder) {
      detail::DiscardSink<Uvx> sink(progress, block, throttle);
      decipher(i, sink);
      if (sink.Written() != entry.size) throw Uvx::kFormatError;
    }
    SendOrCancel<Uvx>(progress, PROGRESS_DEC_ITEM_END, &block);
  }
}

}  // namespace vpk
