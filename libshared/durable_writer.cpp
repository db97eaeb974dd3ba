#include "libshared/durable_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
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
    : m_file(file), m_stageSize(std::max(stageSize - stageSize % kPage, kPage)) {}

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
  m_started = true;
  if (!m_tried) {
    m_tried = true;
    if (m_direct.Open(m_file)) {
      m_stages.resize(kStages);
      for (Stage& stage : m_stages) {
        stage.bytes.reset(
            static_cast<std::uint8_t*>(::operator new[](m_stageSize, std::align_val_t{kPage})));
      }
      for (std::size_t i = 0; i < kWriters; ++i) m_writers.emplace_back([this] { Run(); });
    }
  }
  if (!m_direct.IsOpen()) return;
  const std::uint64_t position = m_file.GetPosition();
  m_head = static_cast<std::size_t>((kPage - position % kPage) % kPage);
  m_at = position + m_head;
  TakeFree();
}

void DurableWriter::Write(const std::uint8_t* data, std::size_t n) {
  if (!m_started) Start();
  if (!m_direct.IsOpen()) {
    m_file.Write(data, n);
    m_file.StartWriteback(m_file.GetPosition() - n, n);
    return;
  }
  const std::size_t head = std::min(n, m_head);
  if (head != 0) {  // up to the first page boundary: through the file
    m_file.Write(data, head);
    m_head -= head;
    data += head;
    n -= head;
  }
  while (n != 0) {
    Stage& stage = m_stages[m_current];
    const std::size_t step = std::min(n, m_stageSize - stage.size);
    std::memcpy(stage.bytes.get() + stage.size, data, step);
    stage.size += step;
    data += step;
    n -= step;
    if (stage.size == m_stageSize) Submit();
  }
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
  if (!m_direct.IsOpen()) return;
  // The tail, less than a page, goes through the file, the whole pages before it go as usual.
  Stage& stage = m_stages[m_current];
  const std::size_t whole = stage.size - stage.size % kPage;
  const std::uint64_t end = m_at + stage.size;
  if (whole != stage.size) {
    m_file.Seek(static_cast<std::int64_t>(m_at + whole), mfcex::CFileW::begin);
    m_file.Write(stage.bytes.get() + whole, stage.size - whole);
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
        // The volume takes no direct writes of this shape: through the file, at the same place.
        refused = true;
        m_file.WriteAt(stage.at, stage.bytes.get(), stage.size);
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
