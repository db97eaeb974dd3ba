#include "libshared/durable_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace vpk {

namespace mfcex = QVPKLibV2::MFCEx;

namespace {
constexpr std::size_t kPage = mfcex::CDirectWriterW::kAlignment;
// Stages: one being filled, two being written, one waiting.
constexpr std::size_t kStages = 4;
constexpr std::size_t kWriters = 2;
}  // namespace

void DurableWriter::AlignedFree::operator()(std::uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kPage});
}

DurableWriter::DurableWriter(mfcex::CFileW& file, std::size_t stageSize)
    : m_file(file), m_stageSize(std::max(stageSize - stageSize % kPage, 2 * kPage)) {
  m_stages.reserve(kStages);
}

DurableWriter::~DurableWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_queue.clear();  // what was not written yet is dropped with the file
  }
  m_changed.notify_all();
  for (std::thread& writer : m_writers) writer.join();
}

void DurableWriter::Start() {
  if (!m_tried) {
    m_tried = true;
    m_refused = !m_direct.Open(m_file);
  }
  m_started = true;
  TakeFree();
  // The stage starts at the page the position is in; that page's earlier bytes are read into it,
  // so that only whole pages are ever written from a stage.
  const std::uint64_t position = m_file.GetPosition();
  const auto head = static_cast<std::size_t>(position % kPage);
  m_at = position - head;
  Stage& stage = m_stages[m_current];
  const std::size_t got = head == 0 ? 0 : m_file.ReadAt(m_at, stage.bytes.get(), head);
  std::memset(stage.bytes.get() + got, 0, head - got);  // past the end of the file: zeros
  stage.size = head;
}

void DurableWriter::Write(const std::uint8_t* data, std::size_t n) {
  while (n != 0) {
    std::size_t room = 0;
    std::uint8_t* to = Reserve(1, room);
    const std::size_t step = std::min(n, room);
    std::memcpy(to, data, step);
    Commit(step);
    data += step;
    n -= step;
  }
}

std::uint8_t* DurableWriter::Reserve(std::size_t least, std::size_t& room) {
  if (least > kPage) throw std::logic_error("durable reserve");
  if (!m_started) Start();
  if (m_stageSize - m_stages[m_current].size < least) Submit();
  Stage& stage = m_stages[m_current];
  room = m_stageSize - stage.size;
  return stage.bytes.get() + stage.size;
}

void DurableWriter::Submit() {
  Stage& stage = m_stages[m_current];
  const std::size_t whole = stage.size - stage.size % kPage;
  const std::size_t rest = stage.size - whole;
  stage.at = m_at;
  stage.size = whole;
  m_at += whole;
  if (whole != 0) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_failure) std::rethrow_exception(m_failure);
      stage.busy = true;
      m_queue.push_back(m_current);
      // Writers start with the first stage that is handed over: a small file needs none.
      while (m_writers.size() < kWriters) m_writers.emplace_back([this] { Run(); });
    }
    m_changed.notify_all();
  }
  const std::uint8_t* tail = stage.bytes.get() + whole;
  TakeFree();
  if (rest != 0) {  // part of a page: stays for the next stage (or Finish)
    std::memmove(m_stages[m_current].bytes.get(), tail, rest);
    m_stages[m_current].size = rest;
  }
}

void DurableWriter::TakeFree() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_failure) std::rethrow_exception(m_failure);
    for (std::size_t i = 0; i < m_stages.size(); ++i) {
      if (!m_stages[i].busy && i != m_current) {
        m_current = i;
        m_stages[i].size = 0;
        return;
      }
    }
    if (m_stages.size() < kStages) {  // stages are made as they are needed
      Stage stage;
      stage.bytes.reset(
          static_cast<std::uint8_t*>(::operator new[](m_stageSize, std::align_val_t{kPage})));
      m_stages.push_back(std::move(stage));  // reserved: no stage moves
      m_current = m_stages.size() - 1;
      return;
    }
    if (!m_stages[m_current].busy) {  // the current one was never handed over
      m_stages[m_current].size = 0;
      return;
    }
    m_changed.wait(lock);
  }
}

void DurableWriter::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&] {
    return m_failure || std::none_of(m_stages.begin(), m_stages.end(),
                                     [](const Stage& stage) { return stage.busy; });
  });
  if (m_failure) std::rethrow_exception(m_failure);
}

void DurableWriter::Finish() {
  if (!m_started) return;
  m_started = false;
  // A partial last page goes through the file (the bytes after it in the file stay as they
  // are); the whole pages before it go as usual.
  Stage& stage = m_stages[m_current];
  const std::size_t whole = stage.size - stage.size % kPage;
  const std::uint64_t end = m_at + stage.size;
  if (whole != stage.size) {
    m_file.WriteAt(m_at + whole, stage.bytes.get() + whole, stage.size - whole);
    stage.size = whole;
  }
  Submit();
  WaitIdle();
  m_file.Seek(static_cast<std::int64_t>(end), mfcex::CFileW::begin);
}

void DurableWriter::Run() {
  for (;;) {
    std::size_t index = 0;
    bool refused = false;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      index = m_queue.front();
      m_queue.pop_front();
      refused = m_refused;
    }
    Stage& stage = m_stages[index];
    std::exception_ptr failure;
    try {
      if (refused || !m_direct.WriteAt(stage.at, stage.bytes.get(), stage.size)) {
        // No direct writes here, or none of this shape: through the file, at the same place,
        // on its way to the disk at once.
        refused = true;
        m_file.WriteAt(stage.at, stage.bytes.get(), stage.size);
        m_file.StartWriteback(stage.at, stage.size);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (failure && !m_failure) m_failure = failure;
      if (refused) m_refused = true;
      stage.busy = false;
    }
    m_changed.notify_all();
  }
}

}  // namespace vpk
