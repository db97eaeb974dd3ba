#include "libshared/overlapped_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

struct DiskFull : std::runtime_error {
  DiskFull() : std::runtime_error("disk full") {}
};

// Everything written arrives once and in order, whatever the piece sizes, across Flushes, with
// and without the helper thread (totals below and above one buffer).
TEST(OverlappedIo, WriteBehindKeepsOrderAcrossPiecesAndFlushes) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const std::size_t total : {0u, 5u, 64u, 65u, 1000u, 4096u + 7u}) {
    const std::vector<std::uint8_t> data = Pattern(total);
    std::vector<std::uint8_t> out;
    bool helperWrote = false;
    vpk::WriteBehind writer(
        [&](const std::uint8_t* p, std::size_t n) {
          out.insert(out.end(), p, p + n);
          if (std::this_thread::get_id() != caller) helperWrote = true;
        },
        64, 2);
    std::size_t at = 0;
    for (std::size_t piece = 1; at < total; piece = piece * 3 % 200 + 1) {
      const std::size_t n = std::min(piece, total - at);
      writer.Write(data.data() + at, n);
      at += n;
      if (at > total / 2 && at - n <= total / 2) writer.Flush();  // a flush midway
    }
    writer.Flush();
    EXPECT_EQ(out, data) << total;
    // Output of one buffer or less (every small file restored) costs no thread.
    if (total <= 64) {
      EXPECT_FALSE(helperWrote) << total;
    }
  }
}

// A failed write comes back as the very exception, from Write or at the latest from Flush, and
// nothing hangs.
TEST(OverlappedIo, WriteBehindHandsBackTheWritersFailure) {
  int calls = 0;
  vpk::WriteBehind writer(
      [&](const std::uint8_t*, std::size_t) {
        if (++calls == 2) throw DiskFull();
      },
      16, 2);
  const std::vector<std::uint8_t> data = Pattern(16 * 20);
  EXPECT_THROW(
      {
        for (std::size_t at = 0; at < data.size(); at += 16) writer.Write(data.data() + at, 16);
        writer.Flush();
      },
      DiskFull);
}

// The reader is never asked for bytes past the limit; a file shorter than the limit ends early;
// the bytes come in order.
TEST(OverlappedIo, ReadAheadStopsAtTheLimitAndAtTheEnd) {
  const std::vector<std::uint8_t> file = Pattern(1000);
  struct Case {
    std::uint64_t limit;
    std::size_t expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{64, 64}, Case{65, 65}, Case{999, 999},
                       Case{1000, 1000}, Case{5000, 1000}}) {
    std::size_t position = 0;
    std::size_t furthest = 0;
    vpk::ReadAhead reader(
        [&](std::uint8_t* p, std::size_t n) {
          n = std::min(n, file.size() - position);
          std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), n, p);
          position += n;
          furthest = std::max(furthest, position);
          return n;
        },
        c.limit, 64, 3);
    std::vector<std::uint8_t> got;
    std::uint8_t piece[37];
    for (std::size_t n; (n = reader.Read(piece, sizeof piece)) != 0;) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.expected)))
        << c.limit;
    EXPECT_EQ(reader.Read(piece, sizeof piece), 0u);
    EXPECT_LE(furthest, c.limit);
  }
}

// A failed read comes back as the very exception after the bytes read before it; dropping a
// reader midway (a cancelled job) stops its helper without reading on to the limit.
TEST(OverlappedIo, ReadAheadFailureAndEarlyStop) {
  int calls = 0;
  vpk::ReadAhead failing(
      [&](std::uint8_t* p, std::size_t n) {
        if (++calls == 3) throw DiskFull();
        std::fill_n(p, n, std::uint8_t{7});
        return n;
      },
      1000, 64, 2);
  std::uint8_t piece[64];
  EXPECT_EQ(failing.Read(piece, 64), 64u);
  EXPECT_EQ(failing.Read(piece, 64), 64u);
  EXPECT_THROW(failing.Read(piece, 64), DiskFull);

  std::atomic<int> reads{0};
  {
    vpk::ReadAhead slow(
        [&](std::uint8_t* p, std::size_t n) {
          ++reads;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          std::fill_n(p, n, std::uint8_t{1});
          return n;
        },
        std::uint64_t{1} << 40, 64, 2);
    EXPECT_EQ(slow.Read(piece, 64), 64u);
  }
  EXPECT_LT(reads.load(), 10);
}

}  // namespace

namespace {

// Files come back in order with their bytes, however many helpers load them and however the
// batches fall, whether they were all given before the caller takes or are added meanwhile; the
// helpers claim no more than two batches each ahead of the caller; a failed load comes back at its
// own turn, after every file before it, takes back what it appended, and can be skipped.
TEST(OverlappedIo, FilePrefetchKeepsOrderDepthAndFailures) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(workers);
    std::mutex mutex;
    std::size_t loaded = 0;
    std::size_t taken = 0;
    std::size_t mostAhead = 0;
    bool workerInRange = true;
    std::vector<std::size_t> keys;
    for (std::size_t key = 3; key < 120; key += 3) keys.push_back(key);
    const auto bytesOf = [](std::size_t key) {
      return std::vector<std::uint8_t>(key % 11 + 1, static_cast<std::uint8_t>(key));
    };
    const auto bytesIn = [](vpk::FilePrefetch::Loaded piece) {
      return std::vector<std::uint8_t>(piece.data, piece.data + piece.size);
    };
    // Batches of three files (60 bytes reach the 50 of a batch).
    vpk::FilePrefetch prefetch(workers, 0, nullptr, 4, 50);
    const auto add = [&](std::size_t key) {
      prefetch.Add(key, 20, [&, key](std::size_t worker, std::vector<std::uint8_t>& out) {
        const std::vector<std::uint8_t> bytes = bytesOf(key);
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (key == 90) throw DiskFull();
        if (key % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // overtaken
        std::lock_guard<std::mutex> lock(mutex);
        workerInRange = workerInRange && worker < workers;
        ++loaded;
        mostAhead = std::max(mostAhead, loaded - taken);
      });
    };
    const auto counted = [&](auto result) {
      std::lock_guard<std::mutex> lock(mutex);
      ++taken;
      return result;
    };
    // Eight files known (the last two less than a batch), the caller takes seven, then the rest
    // come.
    for (std::size_t i = 0; i < 8; ++i) add(keys[i]);
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(counted(bytesIn(prefetch.Take(keys[i]))), bytesOf(keys[i]));
    }
    for (std::size_t i = 8; i < keys.size(); ++i) add(keys[i]);
    prefetch.Close();
    for (std::size_t i = 7; keys[i] != 90; ++i) {
      const std::size_t key = keys[i];
      if (key % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // run ahead
      EXPECT_EQ(counted(bytesIn(prefetch.Take(key))), bytesOf(key));
    }
    EXPECT_THROW(prefetch.Take(90), DiskFull);
    counted(0);
    EXPECT_EQ(counted(bytesIn(prefetch.Take(93))), bytesOf(93));
    prefetch.Skip(96);
    counted(0);
    EXPECT_EQ(counted(bytesIn(prefetch.Take(99))), bytesOf(99));
    EXPECT_THROW(prefetch.Take(105), std::logic_error);  // 102 comes first
    // Two batches of three per helper, the caller's own among them.
    EXPECT_LE(mostAhead, 2 * workers * 3);
    EXPECT_TRUE(workerInRange);
  }
}

// A batch step sees each batch's loaded files in order and changes their bytes in place; a file
// whose load failed is not given to it; a step that throws fails the files of its batch only.
TEST(OverlappedIo, FilePrefetchBatchStepWorksOnWholeBatches) {
  std::mutex mutex;
  std::vector<std::size_t> stepped;
  vpk::FilePrefetch prefetch(
      2, 0,
      [&](std::size_t, const std::vector<vpk::FilePrefetch::Piece>& files) {
        for (const vpk::FilePrefetch::Piece& file : files) {
          if (file.key == 13) throw DiskFull();
          for (std::size_t i = 0; i < file.size; ++i) file.data[i] ^= 0xFF;
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const vpk::FilePrefetch::Piece& file : files) stepped.push_back(file.key);
      },
      4, 1000);
  for (std::size_t key = 0; key < 20; ++key) {
    prefetch.Add(key, 1, [key](std::size_t, std::vector<std::uint8_t>& out) {
      if (key == 5) throw DiskFull();
      out.insert(out.end(), key + 1, static_cast<std::uint8_t>(key));
    });
  }
  prefetch.Close();
  for (std::size_t key = 0; key < 20; ++key) {
    SCOPED_TRACE(key);
    if (key == 5 || (key >= 12 && key < 16)) {  // its own failure; the batch of 12 to 15
      EXPECT_THROW(prefetch.Take(key), DiskFull);
      continue;
    }
    const vpk::FilePrefetch::Loaded loaded = prefetch.Take(key);
    EXPECT_EQ(std::vector<std::uint8_t>(loaded.data, loaded.data + loaded.size),
              std::vector<std::uint8_t>(key + 1, static_cast<std::uint8_t>(key ^ 0xFF)));
  }
  std::sort(stepped.begin(), stepped.end());
  std::vector<std::size_t> expected;
  for (std::size_t key = 0; key < 20; ++key) {
    if (key != 5 && (key < 12 || key >= 16)) expected.push_back(key);
  }
  EXPECT_EQ(stepped, expected);
}

// Tasks run once each, off the caller's thread, on helpers numbered in range; one helper runs them
// in the order added; Pending knows a key until its task has ended; Drain waits for all.
TEST(OverlappedIo, TaskCrewRunsEveryTaskOnceAndDrains) {
  for (const std::size_t helpers : {1u, 3u}) {
    SCOPED_TRACE(helpers);
    std::mutex mutex;
    std::vector<int> ran;
    bool elsewhere = true, inRange = true;
    const std::thread::id caller = std::this_thread::get_id();
    vpk::TaskCrew crew(helpers, 4, 100);
    for (int i = 0; i < 50; ++i) {
      // Task 7 is slow: its key stays pending while the tasks after it are added.
      crew.Add(static_cast<std::uint64_t>(i), i % 3 == 0 ? 60 : 1, [&, i](std::size_t helper) {
        if (i == 7) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(i);
        elsewhere = elsewhere && std::this_thread::get_id() != caller;
        inRange = inRange && helper < helpers;
      });
      if (i == 9) {
        EXPECT_TRUE(crew.Pending(7));
      }
    }
    EXPECT_FALSE(crew.Pending(1000));
    crew.Drain();
    EXPECT_FALSE(crew.Pending(7));
    EXPECT_FALSE(crew.Pending(49));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    if (helpers != 1) std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(inRange);
  }
}

// A failing task stops the crew: the tasks after it are dropped and its exception comes back from
// every later call. Destroying a crew waits for every task added, the batch being filled too.
TEST(OverlappedIo, TaskCrewHandsBackTheFirstFailureAndDropsTheRest) {
  std::atomic<int> ran{0};
  std::atomic<bool> go{false};
  {
    vpk::TaskCrew crew(1, 2);
    crew.Add(0, 0, [&](std::size_t) {
      while (!go) std::this_thread::yield();
      ++ran;
    });
    crew.Add(1, 0, [](std::size_t) { throw DiskFull(); });
    crew.Add(2, 0, [&](std::size_t) { ++ran; });
    crew.Add(3, 0, [&](std::size_t) { ++ran; });
    go = true;
    EXPECT_THROW(crew.Drain(), DiskFull);
    EXPECT_THROW(crew.Add(4, 0, [&](std::size_t) { ++ran; }), DiskFull);
    EXPECT_THROW(crew.Drain(), DiskFull);
  }
  EXPECT_EQ(ran.load(), 1);

  // A crew left early (its caller cancelled, say) still runs what was added.
  {
    vpk::TaskCrew crew(2, 3);
    for (int i = 0; i < 7; ++i) {
      crew.Add(static_cast<std::uint64_t>(i), 0, [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 8);
}

}  // namespace
