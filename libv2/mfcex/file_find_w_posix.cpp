// POSIX twin of the directory search: readdir over the pattern's folder, wildcard match on the
// last component.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "libv2/mfcex/os.h"
#include "libv2/mfcex/os_error.h"
#include "libv2/mfcex/os_posix.h"

namespace QVPKLibV2::MFCEx::os {

struct FindState {
  DIR* dir = nullptr;
  std::string folder;    // ends with "/"
  std::wstring pattern;  // last component of the search pattern
  ~FindState() {
    if (dir != nullptr) ::closedir(dir);
  }
};

void FindStateDeleter::operator()(FindState* state) const { delete state; }

namespace {

// '*' any run of characters, '?' exactly one.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
  std::size_t p = 0, n = 0, star = std::wstring::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// The next matching entry, or an error (kErrorNoMoreFiles at the end of the folder).
int ReadMatch(FindState& state, FindEntry& entry) {
  for (;;) {
    errno = 0;
    const struct dirent* d = ::readdir(state.dir);
    if (d == nullptr) {
      if (errno != 0) return MapErrno(errno);
      SetLastOsError(kErrorNoMoreFiles);
      return kErrorNoMoreFiles;
    }
    std::wstring name = FromNative(d->d_name);
    if (!Matches(state.pattern, name)) continue;
    // The same query as the attribute data of a path (birth time where the file system keeps
    // one), so that what a search finds and what is asked of the path agree.
    struct statx sx {};
    // Relative to the open folder: no walk of the whole path per entry.
    const int folder = ::dirfd(state.dir);
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(folder, d->d_name, 0, kMask, &sx) != 0 &&
        ::statx(folder, d->d_name, AT_SYMLINK_NOFOLLOW, kMask, &sx) != 0) {
      continue;  // vanished
    }
    const auto ts = [](const struct statx_timestamp& t) {
      struct timespec out {};
      out.tv_sec = static_cast<time_t>(t.tv_sec);
      out.tv_nsec = static_cast<long>(t.tv_nsec);
      return ToFileTime(out);
    };
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_uid = sx.stx_uid;
    entry.attributes = AttributesOf(st, d->d_name);
    entry.size = S_ISDIR(sx.stx_mode) ? 0 : static_cast<std::uint64_t>(sx.stx_size);
    entry.access = ts(sx.stx_atime);
    entry.write = ts(sx.stx_mtime);
    entry.creation = (sx.stx_mask & STATX_BTIME) != 0 ? ts(sx.stx_btime) : entry.write;
    entry.name = std::move(name);
    return 0;
  }
}

}  // namespace

int FindFirst(const std::wstring& pattern, FindHandle& handle, FindEntry& entry) {
  const std::size_t cut = pattern.find_last_of(L'/');
  auto state = FindHandle(new FindState);
  state->folder = cut == std::wstring::npos ? std::string("./") : ToNative(pattern.substr(0, cut + 1));
  state->pattern = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
  if (state->pattern == L"*.*") state->pattern = L"*";
  state->dir = ::opendir(state->folder.c_str());
  if (state->dir == nullptr) {
    return MapErrno(errno == ENOENT ? ENOTDIR : errno);  // a missing folder is a bad path
  }
  if (const int err = ReadMatch(*state, entry); err != 0) {
    const int result = err == kErrorNoMoreFiles ? kErrorFileNotFound : err;
    SetLastOsError(result);
    return result;
  }
  handle = std::move(state);
  return 0;
}

int FindNext(FindState& state, FindEntry& entry) { return ReadMatch(state, entry); }

}  // namespace QVPKLibV2::MFCEx::os
