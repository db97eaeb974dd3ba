#pragma once
// The walk of a pack's inputs: every file and folder met, in the order they go into the container
// (each folder followed by its contents, depth first), kept small enough for trees of hundreds of
// thousands of files.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "libv2/mfcex/path_w.h"

namespace QVPKLibV2 {

// One item met by the walk. A tree holds one for each of its files until the container is
// written, so it is kept small: a file keeps its name, and its path is its folder's path and the
// name; a folder and a top-level input keep their whole path. Helper threads read a small file's
// item while the walk goes on: an item does not change once added, but for the stored size of a
// compressed file, which the helper loading it writes.
struct SourceItem {
  const wchar_t* text = nullptr;  // a file's name; a folder's or a top-level input's long path
  std::uint32_t textLength = 0;
  std::uint32_t nameFrom = 0;           // where the name starts in `text`
  const SourceItem* parent = nullptr;   // null at the top
  std::uint64_t id = 0;                 // its position + 1
  bool folder = false;
  // Attributes, times and size: for items found in a folder, as the folder search found them
  // (the same query's answer, without asking the system again). A folder's size is 0.
  MFCEx::AttributeDataW data;
  std::uint64_t dataOffset = 0;  // compressed containers: where its data begin
  std::uint64_t storedSize = 0;  // compressed containers: the length of its stream

  std::wstring Name() const { return std::wstring(text + nameFrom, text + textLength); }
  std::uint64_t ParentId() const { return parent != nullptr ? parent->id : 0; }
};

// The item's long path, into `path` (whose room is used again), or as a new string.
void PathOf(const SourceItem& item, std::wstring& path);
std::wstring PathOf(const SourceItem& item);

// Items stay where they are as more are added.
using SourceItems = std::deque<SourceItem>;

// Walks the inputs in order, each folder followed by its contents (depth first), the folders'
// listings made ahead on a helper. Items point into text the walker keeps: it outlives their use.
class Walker {
 public:
  // `found` hears of every item as soon as it is added.
  Walker(SourceItems& items, std::function<void(SourceItem&)> found);
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // A top-level input. Throws CFileExceptionW for an input or a name met inside a folder that
  // cannot be read or may not go into a container.
  void Walk(std::wstring path);

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace QVPKLibV2
