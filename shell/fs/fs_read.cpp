// The disk operations that read: whether a path is there, a folder's
// listing, the entries on the way to a path, a file's content and its facts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/fs/disk_support.h"
#include "shell/fs/fs_ops.h"

namespace shell::fs {

using detail::fail;
using detail::Fd;
using detail::Listing;

bool path_exists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail("check", path, errno);
}

std::vector<DirEntry> list_dir(const std::string& path) {
  Fd dfd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() < 0) fail("read folder", path, errno);
  Listing listing(dfd.get());
  if (!listing.get()) fail("read folder", path, errno);
  std::vector<DirEntry> out;
  errno = 0;
  while (dirent* d = ::readdir(listing.get())) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    // The entry's own type (a link is not followed), as the listing gives it;
    // a file system that gives none is asked entry by entry.
    mode_t type = DTTOIF(d->d_type);
    if (d->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dfd.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      type = st.st_mode;
    }
    // The temporary file of a write (one in progress, or one a killed write
    // left behind) is never shown.
    if (S_ISREG(type) && is_write_temp_name(d->d_name)) {
      errno = 0;
      continue;
    }
    out.push_back(DirEntry{d->d_name, S_ISDIR(type), S_ISREG(type), S_ISLNK(type)});
    errno = 0;
  }
  if (errno != 0) fail("read folder", path, errno);
  return out;
}

std::vector<DirEntry> lstat_components(const std::string& folder, const std::vector<std::string>& names,
                                       const std::function<std::string(const std::string&)>& enter) {
  std::vector<DirEntry> out;
  if (names.empty()) return out;
  std::string at = enter(folder);
  struct stat st;
  if (::stat(at.c_str(), &st) != 0) fail("read folder", at, errno);
  if (!S_ISDIR(st.st_mode)) fail("read folder", at, ENOTDIR);
  for (std::size_t i = 0; i < names.size(); i++) {
    if (i > 0) at = enter(at);
    const std::string& name = names[i];
    const std::string path = at.ends_with('/') ? at + name : at + "/" + name;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      fail("read folder", at, errno);  // ENOTDIR: the folder on the way is a file
    }
    // A listing never shows a write's temporary file either.
    if (S_ISREG(st.st_mode) && is_write_temp_name(name)) break;
    out.push_back(DirEntry{name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode), S_ISLNK(st.st_mode)});
    if (S_ISLNK(st.st_mode)) break;
    at = path;
  }
  return out;
}

std::string read_file(const std::string& path, std::size_t max_bytes) {
  // Non-blocking open so that a named pipe cannot hold the worker.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) fail("open file", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) fail("read file", path, errno);
  if (S_ISDIR(st.st_mode)) fail("read file", path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw FsError("failed to read file `" + path + "`: not a regular file");
  auto too_large = [&]() {
    return FsError("failed to read file `" + path + "`: the file is larger than " + std::to_string(max_bytes) +
                   " bytes");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) throw too_large();
  // Read straight into the result; a file that grows meanwhile is read up to
  // the limit and refused past it.
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (out.size() >= max_bytes) {
        char probe;
        ssize_t n = ::read(fd.get(), &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read file", path, errno);
        if (n == 0) break;
        throw too_large();
      }
      out.resize(std::min(max_bytes, std::max<std::size_t>(out.size() * 2, 65536)));
    }
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read file", path, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

FileFacts stat_path(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("read the state of", path, errno);
  FileFacts facts;
  facts.is_file = S_ISREG(st.st_mode);
  facts.is_directory = S_ISDIR(st.st_mode);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  facts.ino = static_cast<std::uint64_t>(st.st_ino);
  return facts;
}

}  // namespace shell::fs
