#pragma once
// Writing a file that must reach the disk before it is reported written (a container, flushed at
// the end): sequential writes at the file's position. Where the system allows, the whole pages go
// straight to the disk past its cache (no copy into the cache, no writeback left for the final
// flush, no cache pages pushed out), gathered into large aligned writes of which two are on their
// way at once, on threads of their own; the unaligned head and tail go through the file. Elsewhere
// every write goes through the file and its writeback starts at once, so that the final flush
// finds little left to do.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libv2/mfcex/file_w.h"

namespace vpk {

class DurableWriter {
 public:
  explicit DurableWriter(QVPKLibV2::MFCEx::CFileW& file, std::size_t stageSize = 4u << 20);
  ~DurableWriter();
  DurableWriter(const DurableWriter&) = delete;
  DurableWriter& operator=(const DurableWriter&) = delete;

  // Appends at the file's position (as it was at the first write, or the first after Finish).
  // A failure of an earlier direct write comes back here (or from Finish).
  void Write(const std::uint8_t* data, std::size_t n);
  // Writes what is gathered and waits until everything is written; the file's position is then
  // just after the last byte. Writing may go on afterwards from wherever the caller moves it.
  void Finish();

 private:
  struct AlignedFree {
    void operator()(std::uint8_t* p) const;
  };
  struct Stage {
    std::unique_ptr<std::uint8_t[], AlignedFree> bytes;
    std::uint64_t at = 0;  // file offset of its first byte (a whole page)
    std::size_t size = 0;  // bytes staged
    bool busy = false;     // queued or being written
  };
  void Start();
  void Submit();    // the current stage's whole pages go to the writers; a new stage follows
  void TakeFree();  // waits for a stage that is not busy and makes it current
  void WaitIdle();  // waits until no stage is busy; rethrows a writer's failure
  void Run();       // a writer thread

  QVPKLibV2::MFCEx::CFileW& m_file;
  QVPKLibV2::MFCEx::CDirectWriterW m_direct;
  const std::size_t m_stageSize;
  bool m_tried = false;    // whether direct writing was tried
  bool m_started = false;  // a run of writes is going on (since the last Finish)
  std::size_t m_head = 0;  // bytes still to go through the file before the first whole page
  std::uint64_t m_at = 0;  // file offset of the next staged byte
  std::vector<Stage> m_stages;
  std::size_t m_current = 0;
  // Shared with the writer threads.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::size_t> m_queue;  // stages to write, in order
  bool m_refused = false;           // the volume refused a direct write: the rest go through the file
  bool m_stop = false;
  std::exception_ptr m_failure;
  std::vector<std::thread> m_writers;
};

}  // namespace vpk
