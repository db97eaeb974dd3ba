#include "libv2/source_walk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "libshared/entry_name.h"
#include "libshared/path_text.h"
#include "libv2/mfcex/file_exception_w.h"
#include "libv2/mfcex/file_find_w.h"
#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"

namespace QVPKLibV2 {

using MFCEx::CFileExceptionW;

void PathOf(const SourceItem& item, std::wstring& path) {
  if (item.parent == nullptr || item.folder) {
    path.assign(item.text, item.textLength);
    return;
  }
  const SourceItem& folder = *item.parent;
  path.assign(folder.text, folder.textLength);
  if (path.empty() || path.back() != MFCEx::PathSeparator()) path += MFCEx::PathSeparator();
  path.append(item.text + item.nameFrom, item.text + item.textLength);
}

std::wstring PathOf(const SourceItem& item) {
  std::wstring path;
  PathOf(item, path);
  return path;
}

namespace {

// Text kept for the items of a walk, in blocks that never move: items point into them while
// more are added, and while helper threads read them.
class TextStore {
 public:
  const wchar_t* Keep(const std::wstring& text) {
    if (m_blocks.empty() || text.size() > m_room) {
      m_room = std::max(kBlockLength, text.size());
      m_blocks.push_back(std::make_unique<wchar_t[]>(m_room));
      m_next = m_blocks.back().get();
    }
    wchar_t* kept = m_next;
    std::copy(text.begin(), text.end(), kept);
    m_next += text.size();
    m_room -= text.size();
    return kept;
  }

 private:
  static constexpr std::size_t kBlockLength = 16384;
  std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
  wchar_t* m_next = nullptr;
  std::size_t m_room = 0;
};

// Names every Windows reader can restore, and nothing else, go into a container: the error for
// one that is not (the path is built only then: listing is on the pack's critical path).
[[noreturn]] void ThrowUnsafeName(const std::wstring& longPath) {
  throw CFileExceptionW(CFileExceptionW::badPath, MFCEx::kErrorInvalidName, longPath);
}

// One folder's contents as the search found them, in its order, and a failure that ended the
// search (an OS error, or a name no container may hold), which comes after them.
struct Listing {
  struct Child {
    std::wstring name;  // long form: the search gives long names
    bool folder = false;
    MFCEx::AttributeDataW data;
  };
  std::wstring folder;
  std::vector<Child> children;
  std::exception_ptr failure;
  bool claimed = false;
  bool done = false;
};

// Lists folders ahead of the walk on a helper thread, in the order they were queued; the walk
// takes each listing when it comes to that folder, and lists it itself if the helper has not
// started it yet. The walk's own order and errors stay those of a walk alone.
class FolderLister {
 public:
  FolderLister() = default;
  ~FolderLister() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_work.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  std::size_t Queue(std::wstring folder) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_listings.emplace_back();
      m_listings.back().folder = std::move(folder);
    }
    if (!m_thread.joinable()) {
      m_thread = std::thread([this] { Run(); });
    } else {
      m_work.notify_one();
    }
    return m_listings.size() - 1;
  }

  // The listing of a queued folder; its children may be moved out. While the helper is still
  // making it, the walk lists the next folders in the queue itself: both work ahead.
  Listing& Take(std::size_t ticket) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Listing& listing = m_listings[ticket];
    if (!listing.claimed) {
      ListClaimed(listing, lock);
      return listing;
    }
    while (!listing.done) {
      if (Listing* other = ClaimNext()) {
        ListClaimed(*other, lock);
      } else {
        m_done.wait(lock);
      }
    }
    return listing;
  }

 private:
  // With the mutex held: the first listing nobody has claimed, claimed; null if none.
  Listing* ClaimNext() {
    while (m_next < m_listings.size() && m_listings[m_next].claimed) ++m_next;
    if (m_next == m_listings.size()) return nullptr;
    m_listings[m_next].claimed = true;
    return &m_listings[m_next];
  }

  // Makes a listing claimed by the caller, without the mutex meanwhile.
  void ListClaimed(Listing& listing, std::unique_lock<std::mutex>& lock) {
    listing.claimed = true;
    lock.unlock();
    List(listing);
    lock.lock();
    listing.done = true;
    m_done.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      if (Listing* listing = ClaimNext()) {
        ListClaimed(*listing, lock);
      } else {
        m_work.wait(lock);
      }
    }
  }

  static void List(Listing& listing) {
    try {
      const std::wstring& folder = listing.folder;
      const wchar_t separator = MFCEx::PathSeparator();
      const std::wstring prefix = folder.back() == separator ? folder : folder + separator;
      MFCEx::CFileFindW find;
      bool more = find.FindFile(prefix + L"*");
      if (!more) {
        const int err = MFCEx::GetLastOsError();
        if (err != MFCEx::kErrorFileNotFound && err != MFCEx::kErrorNoMoreFiles) {
          CFileExceptionW::ThrowOsError(err, folder);
        }
      }
      while (more) {
        more = find.FindNextFile();
        const int err = more ? 0 : MFCEx::GetLastOsError();
        if (!more && err != MFCEx::kErrorNoMoreFiles) {
          CFileExceptionW::ThrowOsError(err, find.GetFilePath());
        }
        if (find.IsDots()) continue;
        const bool isFolder = find.IsDirectory();
        if (!vpk::IsSafeEntryName(find.GetFileName())) ThrowUnsafeName(find.GetFilePath());
        listing.children.push_back(
            {find.GetFileName(), isFolder,
             {find.GetAttributes(), find.GetCreationTime(), find.GetLastAccessTime(),
              find.GetLastWriteTime(), isFolder ? 0 : find.GetLength()}});
      }
    } catch (...) {
      listing.failure = std::current_exception();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_work;  // the helper waits here for folders
  std::condition_variable m_done;  // the walk waits here for a listing the helper is making
  std::deque<Listing> m_listings;  // by ticket; they stay where they are as more are queued
  std::size_t m_next = 0;          // the first listing the helper may not have claimed
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

class Walker::Impl {
 public:
  Impl(SourceItems& items, std::function<void(SourceItem&)> found)
      : m_items(items), m_found(std::move(found)) {}

  void Walk(std::wstring path) {
    if (path.size() > 1 && path.find_last_of(MFCEx::os::kPathSeparators) == path.size() - 1) {
      path.pop_back();
    }
    std::wstring longPath;
    const std::uint32_t attributes = MFCEx::GetLongPathW(path, longPath);
    const std::size_t nameFrom = vpk::SystemNameStart(longPath);
    if (!vpk::IsSafeEntryName(longPath.substr(nameFrom))) ThrowUnsafeName(longPath);
    const bool folder = (attributes & MFCEx::kAttributeDirectory) != 0;
    MFCEx::AttributeDataW data = MFCEx::GetAttributeDataW(longPath);
    if (folder) data.size = 0;
    const SourceItem& item = Add(longPath, nameFrom, folder, nullptr, data);
    if (folder) Descend(m_lister.Queue(longPath), item);
  }

 private:
  const SourceItem& Add(const std::wstring& text, std::size_t nameFrom, bool folder,
                        const SourceItem* parent, const MFCEx::AttributeDataW& data) {
    SourceItem item;
    item.text = m_text.Keep(text);
    item.textLength = static_cast<std::uint32_t>(text.size());
    item.nameFrom = static_cast<std::uint32_t>(nameFrom);
    item.parent = parent;
    item.folder = folder;
    item.id = m_items.size() + 1;
    item.data = data;
    m_items.push_back(item);
    m_found(m_items.back());
    return m_items.back();
  }

  // A folder's contents, each subfolder followed by its own.
  void Descend(std::size_t ticket, const SourceItem& folder) {
    Listing& listing = m_lister.Take(ticket);
    std::vector<Listing::Child> children = std::move(listing.children);
    const std::exception_ptr failure = listing.failure;
    const wchar_t separator = MFCEx::PathSeparator();
    const std::wstring prefix = listing.folder.back() == separator ? listing.folder
                                                                   : listing.folder + separator;
    std::wstring().swap(listing.folder);  // not needed any more
    // The subfolders are listed ahead, in order.
    std::vector<std::size_t> tickets;
    for (const Listing::Child& child : children) {
      if (child.folder) tickets.push_back(m_lister.Queue(prefix + child.name));
    }
    std::size_t next = 0;
    for (const Listing::Child& child : children) {
      const SourceItem& item = child.folder
                                   ? Add(prefix + child.name, prefix.size(), true, &folder, child.data)
                                   : Add(child.name, 0, false, &folder, child.data);
      if (child.folder) Descend(tickets[next++], item);
    }
    if (failure) std::rethrow_exception(failure);
  }

  SourceItems& m_items;
  TextStore m_text;
  std::function<void(SourceItem&)> m_found;
  FolderLister m_lister;
};

Walker::Walker(SourceItems& items, std::function<void(SourceItem&)> found)
    : m_impl(std::make_unique<Impl>(items, std::move(found))) {}

Walker::~Walker() = default;

void Walker::Walk(std::wstring path) { m_impl->Walk(std::move(path)); }

}  // namespace QVPKLibV2
