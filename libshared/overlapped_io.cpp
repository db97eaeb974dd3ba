/*
 * Moves file data through helper threads so that reading, writing and per-file work overlap with
 * the caller's own work. IoPipe is a bounded hand-off of fixed-size buffers between the caller and
 * one helper thread, under one mutex and one condition variable. Free blocks go out through
 * TakeFree, come back full through Queue and TakeFull, and return through Release; Done marks the
 * end, and Check rethrows the helper's failure on the caller's thread. WriteBehind and ReadAhead
 * build on IoPipe and start its helper only once more than one buffer of data is involved.
 * FilePrefetch loads files in batches on worker threads, and the caller takes them back in the
 * order they were added; TaskCrew runs batches of tasks on helpers and tracks which keys are still
 * in flight.
 */
#include "libshared/overlapped_io.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vpk {

// m_depth is at least 1, so TakeFree can always allocate one buffer. Buffers are allocated on
// demand, up to m_depth of them.
IoPipe::IoPipe(std::size_t bufferSize, std::size_t depth)
    : m_bufferSize(bufferSize), m_depth(std::max<std::size_t>(depth, 1)) {}

// Stopping here makes the helper thread join before the members it uses are destroyed.
IoPipe::~IoPipe() { Stop(); }

// body runs on a new thread. Whatever it throws is kept for Check, and all waiters are woken when
// it ends, so a caller blocked in TakeFree or TakeFull sees the failure.
void IoPipe::Start(std::function<void()> body) {
  m_thread = std::thread([this, body = std::move(body)] {
    std::exception_ptr failure;
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_failure = failure;
    }
    m_changed.notify_all();
  });
}

// After the join, blocks still queued are unread: they go back to the free list with used reset.
// The done and stop flags are cleared so that a later Start can reuse the pipe.
void IoPipe::Join() {
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (IoBlock& block : m_full) {
    block.used = 0;
    m_free.push_back(std::move(block));
  }
  m_full.clear();
  m_done = false;
  m_stop = false;
}

// m_stop makes every wait in TakeFree and TakeFull return false. The helper loops in this file
// then end, so the Join below cannot block on them.
void IoPipe::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  Join();
}

bool IoPipe::TakeFree(IoBlock& block) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A block is available when one is free or when fewer than m_depth have been allocated. With
  // depth 2, a third request waits until a Release.
  m_changed.wait(lock, [&] {
    return m_stop || m_failure || !m_free.empty() || m_allocated < m_depth;
  });
  // Stop or a helper failure ends the hand-off. The caller then uses Check to rethrow the failure,
  // if there is one.
  if (m_stop || m_failure) return false;
  if (!m_free.empty()) {
    block = std::move(m_free.back());
    m_free.pop_back();
  } else {
    // The count is raised under the lock, but the buffer is zero-filled after unlocking, so a
    // large allocation does not hold up the other side.
    ++m_allocated;
    lock.unlock();
    block.bytes.assign(m_bufferSize, 0);
  }
  block.used = 0;
  return true;
}

void IoPipe::Queue(IoBlock block) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_full.push_back(std::move(block));
  }
  m_changed.notify_all();
}

bool IoPipe::TakeFull(IoBlock& block) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&] { return m_stop || m_failure || m_done || !m_full.empty(); });
  // After Done or a failure, full blocks still queued are handed out in order. The result is false
  // only when the queue is empty or the pipe was stopped.
  if (m_stop || m_full.empty()) return false;
  block = std::move(m_full.front());
  m_full.pop_front();
  return true;
}

void IoPipe::Release(IoBlock block) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    block.used = 0;
    m_free.push_back(std::move(block));
  }
  m_changed.notify_all();
}

void IoPipe::Done() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_changed.notify_all();
}

// Rethrows the helper body's exception on the calling thread. Does nothing when the body has not
// failed.
void IoPipe::Check() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    failure = m_failure;
  }
  if (failure) std::rethrow_exception(failure);
}

// A buffer size of at least 1 makes each pass of Write's copy loop advance.
WriteBehind::WriteBehind(Writer writer, std::size_t bufferSize, std::size_t depth)
    : m_writer(std::move(writer)), m_pipe(std::max<std::size_t>(bufferSize, 1), depth) {}

void WriteBehind::Write(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n != 0) {
    // A full buffer goes to the helper only when more follows: output of one buffer or less is
    // written by Flush without a thread.
    if (!m_current.bytes.empty() && m_current.used == m_current.bytes.size()) Hand();
    // When TakeFree fails because the helper's writer threw, Check rethrows that exception here,
    // on the caller's thread.
    if (m_current.bytes.empty() && !m_pipe.TakeFree(m_current)) m_pipe.Check();
    const std::size_t step = std::min(n, m_current.bytes.size() - m_current.used);
    std::memcpy(m_current.bytes.data() + m_current.used, p, step);
    m_current.used += step;
    p += step;
    n -= step;
  }
}

// Returns a pointer into the current buffer with at least `least` bytes free, and puts all the
// remaining room in `room`. A request larger than the buffer size throws logic_error.
std::uint8_t* WriteBehind::Reserve(std::size_t least, std::size_t& room) {
  // A buffer with too little room is handed on even if it is not full, so a reserved span is never
  // split across two buffers.
  if (!m_current.bytes.empty() && m_current.bytes.size() - m_current.used < least) Hand();
  if (m_current.bytes.empty() && !m_pipe.TakeFree(m_current)) m_pipe.Check();
  if (m_current.bytes.size() - m_current.used < least) throw std::logic_error("write buffer size");
  room = m_current.bytes.size() - m_current.used;
  return m_current.bytes.data() + m_current.used;
}

// The first hand-off starts the helper. It writes each queued block with m_writer in order and
// returns the block to the free list. A writer exception ends the helper and surfaces through
// Check.
void WriteBehind::Hand() {
  if (!m_pipe.Running()) {
    m_pipe.Start([this] {
      IoBlock block;
      while (m_pipe.TakeFull(block)) {
        m_writer(block.bytes.data(), block.used);
        m_pipe.Release(std::move(block));
      }
    });
  }
  m_pipe.Queue(std::move(m_current));
  m_current = IoBlock{};
}

// Without a helper, the single partly filled buffer is written here on the caller's thread.
// Otherwise the last partial buffer is queued, Done lets the helper drain the queue and end, and
// Check rethrows any writer failure after the join.
void WriteBehind::Flush() {
  if (!m_pipe.Running()) {
    if (m_current.used != 0) m_writer(m_current.bytes.data(), m_current.used);
    m_current.used = 0;
    return;
  }
  if (m_current.used != 0) Hand();
  m_pipe.Done();
  m_pipe.Join();
  m_pipe.Check();
}

// The buffer size is capped by limit: a 100-byte limit with 64 KiB buffers allocates 100-byte
// blocks. A zero limit or a zero buffer size starts out ended, so Read returns 0 at once.
ReadAhead::ReadAhead(Reader reader, std::uint64_t limit, std::size_t bufferSize, std::size_t depth)
    : m_reader(std::move(reader)),
      m_unread(limit),
      m_pipe(static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, limit)), depth),
      m_ended(limit == 0 || bufferSize == 0) {}

// Copies up to n bytes from the current block, fewer at a block's end. A result of 0 means the
// data has ended.
std::size_t ReadAhead::Read(void* data, std::size_t n) {
  if (n == 0) return 0;
  while (m_at == m_current.used) {
    if (!Next()) return 0;
  }
  const std::size_t step = std::min(n, m_current.used - m_at);
  std::memcpy(data, m_current.bytes.data() + m_at, step);
  m_at += step;
  return step;
}

// Works like Read but copies nothing: data points into the current block. It stays valid only
// until a later Read or Borrow moves on to another block.
std::size_t ReadAhead::Borrow(const std::uint8_t*& data, std::size_t n) {
  if (n == 0) return 0;
  while (m_at == m_current.used) {
    if (!Next()) return 0;
  }
  const std::size_t step = std::min(n, m_current.used - m_at);
  data = m_current.bytes.data() + m_at;
  m_at += step;
  return step;
}

bool ReadAhead::Next() {
  // With the helper running, the finished block goes back for Fill to refill, and the next full
  // block is taken. When none is left, a helper failure is rethrown; otherwise the pipe is joined
  // and reading ends.
  if (m_pipe.Running()) {
    m_at = 0;
    if (!m_current.bytes.empty()) m_pipe.Release(std::move(m_current));
    m_current = IoBlock{};
    if (m_pipe.TakeFull(m_current)) return true;
    m_pipe.Check();
    m_pipe.Join();
    m_ended = true;
    return false;
  }
  if (m_ended) return false;
  m_at = 0;
  // The first buffer is read here; when more remains, the helper reads the rest while the
  // caller works on it.
  if (m_current.bytes.empty() && !m_pipe.TakeFree(m_current)) return false;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(m_current.bytes.size(), m_unread));
  m_current.used = m_reader(m_current.bytes.data(), want);
  m_unread -= m_current.used;
  // A read of 0 bytes, or reaching the limit, ends the data without starting a helper. Example:
  // limit 100 with 64-byte buffers reads 64 here, leaves 36, and starts Fill for the rest.
  if (m_current.used == 0 || m_unread == 0) m_ended = true;
  if (!m_ended) m_pipe.Start([this] { Fill(); });
  return m_current.used != 0;
}

// Runs on the helper. It reads blocks until the limit is met or m_reader returns 0, and queues
// each one. Done then lets TakeFull report the end. Once the helper has started, only this loop
// changes m_unread.
void ReadAhead::Fill() {
  while (m_unread != 0) {
    IoBlock block;
    if (!m_pipe.TakeFree(block)) return;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.bytes.size(), m_unread));
    block.used = m_reader(block.bytes.data(), want);
    // An empty read is released, not queued, so the caller never gets a zero-length block.
    if (block.used == 0) {
      m_pipe.Release(std::move(block));
      break;
    }
    m_unread -= block.used;
    m_pipe.Queue(std::move(block));
  }
  m_pipe.Done();
}

// m_depth bounds the claimed batches not yet passed by the caller (m_window). It defaults to two
// per worker.
FilePrefetch::FilePrefetch(std::size_t workers, std::size_t depth, BatchStep step,
                           std::size_t batchFiles, std::uint64_t batchBytes)
    : m_workers(std::max<std::size_t>(workers, 1)),
      m_depth(depth != 0 ? depth : 2 * m_workers),
      m_step(std::move(step)),
      m_batchFiles(std::max<std::size_t>(batchFiles, 1)),
      m_batchBytes(batchBytes) {}

// m_stopping makes LoadBatch fail the files it has not loaded yet, so a worker in the middle of a
// batch finishes quickly. m_stop releases workers waiting for work.
FilePrefetch::~FilePrefetch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_stopping = true;
  }
  m_room.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

// Each call starts one more worker until there are m_workers of them. After that, a waiting worker
// is woken only when a batch can now be claimed.
void FilePrefetch::Add(std::size_t key, std::uint64_t bytes, Load load) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back({key, bytes, std::move(load)});
    m_unclaimedBytes += bytes;
    wake = m_loadersWaiting != 0 && Claimable();
  }
  // Helpers start with the first file: a job with none starts no thread.
  if (m_threads.size() < m_workers) {
    m_threads.emplace_back([this, w = m_threads.size()] { Run(w); });
  } else if (wake) {
    m_room.notify_one();
  }
}

void FilePrefetch::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }
  m_room.notify_all();
}

// Claiming needs waiting files and room in the window. It also needs a full batch by count or
// bytes, the list to be closed, or the caller to be waiting with nothing claimed.
bool FilePrefetch::Claimable() const {
  if (m_files.empty() || m_window.size() >= m_depth) return false;
  // A whole batch, the last files, or files the caller waits for.
  return m_files.size() >= m_batchFiles || m_unclaimedBytes >= m_batchBytes || m_closed ||
         (m_takerWaiting && m_window.empty());
}

// Each pass claims the front files as one batch and appends it to the window in claim order. The
// batch is loaded outside the lock and then marked ready. The caller reads the window from its
// front, so files follow claim order, not load order.
void FilePrefetch::Run(std::size_t worker) {
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_loadersWaiting;
      m_room.wait(lock, [&] { return m_stop || AllClaimed() || Claimable(); });
      --m_loadersWaiting;
      if (m_stop || AllClaimed()) return;
      std::unique_ptr<Batch> claimed;
      if (m_spare.empty()) {
        claimed = std::make_unique<Batch>();
      } else {
        claimed = std::move(m_spare.back());
        m_spare.pop_back();
      }
      claimed->files.clear();
      claimed->ready = false;
      std::uint64_t weight = 0;
      // A batch takes files until it has m_batchFiles of them or its bytes reach m_batchBytes, and
      // always takes at least one. Example: with limits of 8 files and 1 MiB, files of 600 KiB
      // each make batches of two.
      while (!m_files.empty() && claimed->files.size() < m_batchFiles &&
             (claimed->files.empty() || weight < m_batchBytes)) {
        weight += m_files.front().bytes;
        claimed->files.push_back(std::move(m_files.front()));
        m_files.pop_front();
      }
      m_unclaimedBytes -= weight;
      batch = claimed.get();
      m_window.push_back(std::move(claimed));
    }
    LoadBatch(*batch, worker);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      batch->ready = true;
      // Only the front batch can unblock the caller, so a batch that finishes out of order wakes
      // nobody.
      wake = m_takerWaiting && m_window.front().get() == batch;
    }
    if (wake) m_loaded.notify_one();
  }
}

// Appends each file's bytes to one buffer and records its end offset. If a file's load fails, its
// exception is kept and its partial bytes are cut away, which leaves it an empty span.
void FilePrefetch::LoadBatch(Batch& batch, std::size_t worker) {
  batch.bytes.clear();
  batch.ends.clear();
  batch.failures.assign(batch.files.size(), nullptr);
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    const std::size_t before = batch.bytes.size();
    try {
      // A caller that ends early leaves the rest of the batch unloaded; nobody takes it.
      if (m_stopping) throw std::runtime_error("prefetch stopped");
      batch.files[i].load(worker, batch.bytes);
    } catch (...) {
      batch.failures[i] = std::current_exception();
      batch.bytes.resize(before);
    }
    batch.files[i].load = nullptr;  // what it holds goes now, not when the batch is used again
    batch.ends.push_back(batch.bytes.size());
  }
  if (!m_step) return;
  batch.pieces.clear();
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    if (batch.failures[i]) continue;
    // Example: ends {10, 10, 25} give the first file bytes 0..10. The second file's span 10..10 is
    // empty, and the third file gets bytes 10..25.
    const std::size_t begin = i == 0 ? 0 : batch.ends[i - 1];
    batch.pieces.push_back({batch.files[i].key, batch.bytes.data() + begin, batch.ends[i] - begin});
  }
  // If the step throws, every file that loaded gets that failure, so Take rethrows it for each of
  // them.
  try {
    if (!batch.pieces.empty()) m_step(worker, batch.pieces);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    for (std::exception_ptr& f : batch.failures) {
      if (!f) f = failure;
    }
  }
}

// Moves to the caller's next file, and on to the next batch when the current one is used up.
// Returns the file's index within m_current.
std::size_t FilePrefetch::Next(std::size_t key) {
  if (m_current == nullptr || m_next == m_current->files.size()) {
    bool wake = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_current != nullptr) {  // passed: its buffers serve a later batch
        m_spare.push_back(std::move(m_window.front()));
        m_window.pop_front();
        m_current = nullptr;
      }
      if (m_window.empty() || !m_window.front()->ready) {
        // While the caller waits, Claimable accepts a partial batch when nothing is claimed, so a
        // lone file is loaded without waiting for more.
        m_takerWaiting = true;
        // The helper that claims next may be the one this waits for.
        if (m_loadersWaiting != 0 && Claimable()) {
          lock.unlock();
          m_room.notify_all();
          lock.lock();
        }
        // The wait ends when the front batch is ready or nothing is left to claim. In the second
        // case m_current stays null, and the order check below throws.
        m_loaded.wait(lock, [&] {
          return (!m_window.empty() && m_window.front()->ready) ||
                 (m_window.empty() && AllClaimed());
        });
        m_takerWaiting = false;
      } else {
        wake = m_loadersWaiting != 0 && Claimable();
      }
      if (!m_window.empty()) m_current = m_window.front().get();
    }
    if (wake) m_room.notify_all();
    m_next = 0;
  }
  // Files come in the caller's order; anything else is a caller's mistake, not a file's.
  if (m_current == nullptr || m_current->files[m_next].key != key) {
    throw std::logic_error("prefetch order");
  }
  return m_next++;
}

// Returns the file's bytes as a pointer and length into the current batch, or rethrows the load or
// step failure recorded for that file.
FilePrefetch::Loaded FilePrefetch::Take(std::size_t key) {
  const std::size_t place = Next(key);
  if (m_current->failures[place]) std::rethrow_exception(m_current->failures[place]);
  const std::size_t begin = place == 0 ? 0 : m_current->ends[place - 1];
  return {m_current->bytes.data() + begin, m_current->ends[place] - begin};
}

// A skipped file still advances the order, so the next call must name the following key.
void FilePrefetch::Skip(std::size_t key) { static_cast<void>(Next(key)); }

TaskCrew::TaskCrew(std::size_t helpers, std::size_t batchTasks, std::uint64_t batchBytes)
    : m_helpers(std::max<std::size_t>(helpers, 1)),
      m_batchTasks(std::max<std::size_t>(batchTasks, 1)),
      m_batchBytes(batchBytes) {}

// Drain waits for every batch that was handed on. A task failure it rethrows is swallowed here, so
// the helpers can still be stopped and joined.
TaskCrew::~TaskCrew() {
  try {
    Drain();
  } catch (...) {  // a task's failure: the tasks after it were dropped
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_work.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void TaskCrew::ThrowIfFailed() {
  if (m_failure) std::rethrow_exception(m_failure);
}

// Tasks gather in m_filling and are handed on as one batch at m_batchTasks tasks or m_batchBytes
// bytes. Each task gets a running number m_added, and its key is kept for Pending until its batch
// ends.
void TaskCrew::Add(std::uint64_t key, std::uint64_t bytes, Task task) {
  if (m_filling.tasks.empty()) m_filling.first = m_added;
  m_filling.tasks.push_back(std::move(task));
  m_keys.emplace_back(m_added, key);
  m_keySet.insert(key);
  ++m_added;
  m_fillingBytes += bytes;
  if (m_filling.tasks.size() >= m_batchTasks || m_fillingBytes >= m_batchBytes) {
    Flush();
  } else if (m_filling.tasks.size() == 1) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ThrowIfFailed();
  }
}

// Returns the number of the first task that has not ended: the first task of the oldest open
// batch, or m_handed when no batch is open. Every task numbered below it has finished.
std::uint64_t TaskCrew::Ended() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open.empty() ? m_handed : *m_open.begin();
}

// Keys leave in task order. Erasing one found occurrence keeps the same key of a later task
// counted.
void TaskCrew::ForgetEnded(std::uint64_t ended) {
  while (!m_keys.empty() && m_keys.front().first < ended) {
    m_keySet.erase(m_keySet.find(m_keys.front().second));
    m_keys.pop_front();
  }
}

// Reports whether a task with this key may still be running. A key never seen returns without
// taking the lock.
bool TaskCrew::Pending(std::uint64_t key) {
  if (m_keySet.count(key) == 0) return false;
  ForgetEnded(Ended());
  return m_keySet.count(key) != 0;
}

void TaskCrew::Flush() {
  if (m_filling.tasks.empty()) return;
  Batch batch = std::exchange(m_filling, Batch{});
  m_fillingBytes = 0;
  std::uint64_t ended = 0;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // At most twice m_helpers batches are open at once, so a caller that adds faster than the
    // helpers run blocks here. A failure ends the wait and is rethrown.
    m_room.wait(lock, [&] { return m_failure || m_open.size() < 2 * m_helpers; });
    ThrowIfFailed();
    m_open.insert(batch.first);
    m_handed = batch.first + batch.tasks.size();
    m_queue.push_back(std::move(batch));
    // A helper per batch waiting, up to the number of helpers.
    if (m_threads.size() < std::min(m_helpers, m_open.size())) {
      const std::size_t helper = m_threads.size();
      m_threads.emplace_back([this, helper] { Run(helper); });
    }
    ended = *m_open.begin();
  }
  m_work.notify_one();
  // The keys of tasks that ended go, so that they are kept for the tasks in flight only.
  ForgetEnded(ended);
}

void TaskCrew::Drain() {
  Flush();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_room.wait(lock, [&] { return m_open.empty(); });
  ThrowIfFailed();
  m_keys.clear();
  m_keySet.clear();
}

// A failure ends its own batch and sets m_halted, so other helpers drop the rest of theirs; only
// the first failure is kept. Removing the batch from m_open moves Ended forward and frees room for
// Flush.
void TaskCrew::Run(std::size_t helper) {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      // After a stop, queued batches are still run; a helper returns only once the queue is empty.
      if (m_queue.empty()) return;
      batch = std::move(m_queue.front());
      m_queue.pop_front();
    }
    std::exception_ptr failure;
    for (Task& task : batch.tasks) {
      if (m_halted.load(std::memory_order_relaxed)) break;  // the rest is dropped
      try {
        task(helper);
      } catch (...) {
        failure = std::current_exception();
        break;
      }
    }
    batch.tasks.clear();  // what the tasks owned goes before the caller hears they ended
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (failure && !m_failure) m_failure = failure;
      if (failure) m_halted = true;
      m_open.erase(batch.first);
    }
    m_room.notify_all();
  }
}

// Caps a helper count at the core count. The result is at least 1, even when hardware_concurrency
// reports 0.
std::size_t HelperCount(std::size_t most) {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::max<std::size_t>(1, std::min(most, cores));
}

}  // namespace vpk
