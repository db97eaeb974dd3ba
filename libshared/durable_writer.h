#pragma once
// Writing a file that must reach the disk before it is reported written (a container, flushed at
// the end): sequential writes at the file's position, gathered into large page-aligned stages
// (which the caller may also fill in place) and written on threads of their own, two at once,
// while the caller goes on. Where the system allows, the whole pages go straight to the disk past
// its cache (no copy into the cache, no writeback left for the final flush, no cache pages pushed
// out); a partial last page goes through the file. Elsewhere the stages go through the file and
// their writeback starts at once, so that the final flush finds little left to do.
//
// The file must be open for reading too: a run of writes that starts inside a page first reads
// that page's earlier bytes, so that the stage holds whole pages.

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
  // A failure of an earlier write comes back here (or from Reserve or Finish).
  void Write(const std::uint8_t* data, std::size_t n);
  // Writing in place: room for at least `least` bytes (at most a page), `room` all the room
  // there is. Fill some of it and Commit the count before the next call.
  std::uint8_t* Reserve(std::size_t least, std::size_t& room);
  void Commit(std::size_t n) { m_stages[m_current].size += n; }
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
  void TakeFree();  // waits for (or makes) a stage that is not busy and makes it current
  void WaitIdle();  // waits until no stage is busy; rethrows a writer's failure
  void Run();       // a writer thread

  QVPKLibV2::MFCEx::CFileW& m_file;
  QVPKLibV2::MFCEx::CDirectWriterW m_direct;
  const std::size_t m_stageSize;
  bool m_tried = false;    // whether direct writing was tried
  bool m_started = false;  // a run of writes is going on (since the last Finish)
  std::uint64_t m_at = 0;  // file offset of the current stage's first byte (a whole page)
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
