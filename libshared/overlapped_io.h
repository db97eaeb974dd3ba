#pragma once
// Reading ahead of and writing behind the thread that ciphers, so that file input, the cipher and
// file output run at the same time on large files. Both keep a few buffers of one size; a small
// file (one buffer or less) never starts a thread. A failure on the helper thread is handed back
// as the very exception it threw, by the caller's next call.
//
// The callbacks do the file access; while a helper thread runs, nothing else may use that file.
// Destroying either object stops and joins its thread (data not yet written is dropped: callers
// that keep their output call Flush first).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vpk {

// One filled buffer passed between the threads.
struct IoBlock {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
};

// A few buffers travelling between a producer and a consumer, one of which is a helper thread:
// the producer takes a free buffer, fills it and queues it; the consumer takes queued buffers in
// order and releases them. At most `depth` buffers exist.
class IoPipe {
 public:
  IoPipe(std::size_t bufferSize, std::size_t depth);
  ~IoPipe();
  IoPipe(const IoPipe&) = delete;
  IoPipe& operator=(const IoPipe&) = delete;

  std::size_t BufferSize() const { return m_bufferSize; }
  bool Running() const { return m_thread.joinable(); }
  // Starts the helper thread; an exception it throws ends it and is kept for the caller.
  void Start(std::function<void()> body);
  // Waits for the helper to end by itself (Stop: asks it to end first), then makes the pipe
  // ready to start again; queued blocks are dropped.
  void Join();
  void Stop();

  // False when the pipe is stopping (or, for the caller's side, the helper failed: see Check).
  bool TakeFree(IoBlock& block);
  void Queue(IoBlock block);
  // False when nothing is queued and the producer said it is done (or the pipe is stopping).
  bool TakeFull(IoBlock& block);
  void Release(IoBlock block);
  // The producer will queue nothing more.
  void Done();
  // Rethrows the helper thread's failure, if any.
  void Check();

 private:
  const std::size_t m_bufferSize;
  const std::size_t m_depth;
  std::size_t m_allocated = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<IoBlock> m_full;
  std::vector<IoBlock> m_free;
  bool m_done = false;
  bool m_stop = false;
  std::exception_ptr m_failure;
  std::thread m_thread;
};

// Collects writes into buffers and writes full ones on a helper thread.
class WriteBehind {
 public:
  using Writer = std::function<void(const std::uint8_t* data, std::size_t n)>;
  explicit WriteBehind(Writer writer, std::size_t bufferSize = 1u << 20, std::size_t depth = 3);

  void Write(const void* data, std::size_t n);
  // Writing in place: room in the current buffer for at least `least` bytes (the buffer goes to
  // the helper and a fresh one is taken when it has less), `room` all the room there is. Fill
  // some of it and Commit the count before the next call.
  std::uint8_t* Reserve(std::size_t least, std::size_t& room);
  void Commit(std::size_t n) { m_current.used += n; }
  // Writes everything collected so far and waits for it; rethrows a failure.
  void Flush();

 private:
  void Hand();

  Writer m_writer;
  IoPipe m_pipe;
  IoBlock m_current;
};

// Reads up to `limit` bytes through buffers, the second and later ones filled on a helper thread
// while the caller works on the first. Never asks the reader for bytes beyond `limit`.
class ReadAhead {
 public:
  // Returns up to n bytes read into data; 0 only at the end of the file.
  using Reader = std::function<std::size_t(std::uint8_t* data, std::size_t n)>;
  ReadAhead(Reader reader, std::uint64_t limit, std::size_t bufferSize = 1u << 20,
            std::size_t depth = 3);

  // Up to n bytes; 0 only at the end (limit reached or the file ended).
  std::size_t Read(void* data, std::size_t n);
  // Reading in place: up to n bytes of the current buffer, at `data`, valid until the next call.
  // Pieces end where buffers end: every buffer but the file's last one is full.
  std::size_t Borrow(const std::uint8_t*& data, std::size_t n);

 private:
  bool Next();
  void Fill();

  Reader m_reader;
  std::uint64_t m_unread;  // not yet asked of the reader
  IoPipe m_pipe;
  IoBlock m_current;
  std::size_t m_at = 0;
  bool m_ended = false;
};

// Loads whole small files ahead of the caller on `workers` helper threads. A helper claims a batch
// of files that follow one another in the caller's order (up to `batchFiles` files, or fewer that
// weigh `batchBytes` together) and loads them one after another into one buffer; the caller takes
// the files in that order, whichever helper finished first. The threads meet once per batch, not
// per file, and the buffers are used again rather than allocated per file. A loader may do more
// than read (encipher, compress): that work then runs on every core. At most `depth` batches (two
// per helper unless asked) are loaded or waiting at once. A load that throws is kept in its
// place: the caller gets that very exception when it takes that file (and may skip it instead);
// the other files load on.
//
// The files are added one by one in the caller's order, and the helpers load from the first one
// on: a caller that finds its files as it goes (a folder walk) has them loading meanwhile. Close
// says that no more follow.
class FilePrefetch {
 public:
  // Loads one file on helper number `worker` (0 to workers - 1; a loader may keep working
  // buffers per helper) and appends its bytes to `out`, which may hold the bytes of files before
  // it and must keep them. Whatever a loader that throws appended is taken back.
  using Load = std::function<void(std::size_t worker, std::vector<std::uint8_t>& out)>;
  // A loaded file's bytes, valid until the next Take or Skip.
  struct Loaded {
    const std::uint8_t* data;
    std::size_t size;
  };
  // A loaded file in its batch's buffer, for a step over the whole batch.
  struct Piece {
    std::size_t key;
    std::uint8_t* data;
    std::size_t size;
  };
  // Runs on the helper after a batch's loads, over the files that loaded, in order (it may
  // change their bytes, not their sizes): work done better on many files at once, say enciphering
  // them side by side. A step that throws fails those files.
  using BatchStep = std::function<void(std::size_t worker, const std::vector<Piece>& files)>;
  explicit FilePrefetch(std::size_t workers = 1, std::size_t depth = 0, BatchStep step = nullptr,
                        std::size_t batchFiles = 32, std::uint64_t batchBytes = 1u << 20);
  ~FilePrefetch();
  FilePrefetch(const FilePrefetch&) = delete;
  FilePrefetch& operator=(const FilePrefetch&) = delete;

  // The next file in order: the caller's key for it, about what its load adds (for sizing the
  // batches) and how it loads. Close: no more files follow.
  void Add(std::size_t key, std::uint64_t bytes, Load load);
  void Close();

  // The bytes of the next file in order; `key` must be its key.
  Loaded Take(std::size_t key);
  // Passes over the next file in order, whether its load succeeded or not.
  void Skip(std::size_t key);

 private:
  struct File {
    std::size_t key;
    std::uint64_t bytes;
    Load load;
  };
  struct Batch {
    std::vector<File> files;
    bool ready = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends;  // where each file's bytes end
    std::vector<std::exception_ptr> failures;
    std::vector<Piece> pieces;  // for the batch step
  };
  void Run(std::size_t worker);
  void LoadBatch(Batch& batch, std::size_t worker);
  // With the mutex held: whether a helper may claim a batch now, and whether it is done.
  bool Claimable() const;
  bool AllClaimed() const { return m_closed && m_files.empty(); }
  std::size_t Next(std::size_t key);  // moves to the next file; returns its place in the batch

  const std::size_t m_workers;
  const std::size_t m_depth;  // batches claimed and not yet passed by the caller, at most
  const BatchStep m_step;
  const std::size_t m_batchFiles;
  const std::uint64_t m_batchBytes;
  std::mutex m_mutex;
  std::condition_variable m_loaded;  // the caller waits here for the next batch
  std::condition_variable m_room;    // helpers wait here for files and room to claim them
  std::deque<File> m_files;          // added, not yet claimed
  std::uint64_t m_unclaimedBytes = 0;
  bool m_closed = false;
  std::deque<std::unique_ptr<Batch>> m_window;  // claimed batches in order; the front is the caller's
  std::vector<std::unique_ptr<Batch>> m_spare;  // passed batches, for their buffers
  bool m_takerWaiting = false;
  std::size_t m_loadersWaiting = 0;
  bool m_stop = false;
  std::atomic<bool> m_stopping{false};  // read between files by the helpers
  // The caller's side: the batch at the window's front is the one being taken from.
  Batch* m_current = nullptr;
  std::size_t m_next = 0;  // place in m_current of the next file
  std::vector<std::thread> m_threads;
};

// Runs the caller's tasks on helper threads, handed over in batches so that the threads meet once
// per batch rather than once per task (small files cost little each; a wake-up per file would cost
// more than the file). The caller adds tasks in its order; a batch goes to the helpers when it
// holds `batchTasks` tasks or `batchBytes` bytes, or at Flush or Drain, and batches start in that
// order. At most two batches per helper wait or run: Add waits for room. A task gets the number of
// the helper running it (0 to helpers - 1), for working buffers kept per helper.
//
// Each task carries a key (a path's, say): Pending tells whether a task of that key may still be
// waiting or running, so that the caller can Drain before touching what such a task touches.
//
// A task that throws stops the crew: tasks not yet started are dropped, and that very exception
// comes back from every later Add, Flush or Drain. Destroying the crew (a caller that ends early,
// say cancelled) lets every task added run to its end, unless one failed; it never throws.
class TaskCrew {
 public:
  using Task = std::function<void(std::size_t helper)>;
  explicit TaskCrew(std::size_t helpers, std::size_t batchTasks = 32,
                    std::uint64_t batchBytes = 1u << 20);
  ~TaskCrew();
  TaskCrew(const TaskCrew&) = delete;
  TaskCrew& operator=(const TaskCrew&) = delete;

  // Adds a task weighing `bytes` (what it reads or writes).
  void Add(std::uint64_t key, std::uint64_t bytes, Task task);
  // Whether a task added with this key may not have ended yet.
  bool Pending(std::uint64_t key);
  // Hands over the batch being filled without waiting (before the caller works a while itself).
  void Flush();
  // Hands over the batch being filled and waits until every task added has ended.
  void Drain();

 private:
  struct Batch {
    std::uint64_t first = 0;  // the number of its first task (tasks are numbered as added)
    std::vector<Task> tasks;
  };
  void Run(std::size_t helper);
  void ThrowIfFailed();  // with m_mutex held
  std::uint64_t Ended();  // every task numbered below this has ended
  void ForgetEnded(std::uint64_t ended);  // the caller's side: keys of tasks that ended go

  const std::size_t m_helpers;
  const std::size_t m_batchTasks;
  const std::uint64_t m_batchBytes;
  // The caller's side.
  Batch m_filling;
  std::uint64_t m_fillingBytes = 0;
  std::uint64_t m_added = 0;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> m_keys;  // (number, key), oldest first
  std::unordered_multiset<std::uint64_t> m_keySet;
  // Shared with the helpers.
  std::mutex m_mutex;
  std::condition_variable m_work;  // helpers wait here for a batch
  std::condition_variable m_room;  // the caller waits here for room or the end
  std::deque<Batch> m_queue;
  std::set<std::uint64_t> m_open;  // first numbers of the batches queued or running
  std::uint64_t m_handed = 0;      // tasks handed over so far
  bool m_stop = false;
  std::atomic<bool> m_halted{false};  // stopping or failed: tasks not started are dropped
  std::exception_ptr m_failure;
  std::vector<std::thread> m_threads;
};

// The number of helper threads worth starting for work that runs on every core: the processor
// count, at least 1 and at most `most`.
std::size_t HelperCount(std::size_t most);

}  // namespace vpk
