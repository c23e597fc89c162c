// The disk operations that write: folders made, files replaced in one step
// through a temporary file, entries removed and moved without replacing.
#include "shell/fs/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "shell/fs/disk_support.h"

namespace shell::fs {

using detail::fail;
using detail::Fd;
using detail::Listing;
using detail::reason;

namespace {

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes of one path run one after another: a path always maps to the same lock.
std::mutex& write_lock_for(const std::string& path) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<std::string>{}(path) % locks.size()];
}

std::string random_suffix() {
  unsigned char bytes[8];
  ssize_t got = getrandom(bytes, sizeof bytes, 0);
  if (got != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    unsigned v = counter++ ^ static_cast<unsigned>(::getpid());
    std::memcpy(bytes, &v, sizeof v);
  }
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return hex;
}

// The temporary file of a write: "." + the target's name (its first 100
// bytes) + "." + 16 lower-case hex digits + ".tmp", beside the target.
constexpr std::size_t kTempBaseMax = 100;
constexpr std::size_t kTempSuffix = 1 + 16 + 4;  // ".<hex>.tmp"

std::string temp_name_for(const std::string& base) {
  return "." + base.substr(0, kTempBaseMax) + "." + random_suffix() + ".tmp";
}

// The temporary files that writes of this process have open right now: a
// clean-up never takes them (a longer name can share the 100-byte prefix).
std::mutex g_in_flight_mutex;
std::set<std::string> g_in_flight;

struct InFlight {
  explicit InFlight(std::string path) : path_(std::move(path)) {
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight.insert(path_);
  }
  ~InFlight() {
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight.erase(path_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::string path_;
};

bool in_flight(const std::string& path) {
  std::lock_guard lock(g_in_flight_mutex);
  return g_in_flight.count(path) != 0;
}

// A write that was cut short (the program killed before its rename) leaves
// its full-size temporary file behind. The next write of the same path
// removes those of its own name: regular files of ours, never links or folders.
void remove_leftover_temps(const std::string& dir, const std::string& base) {
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() < 0) return;  // the write itself reports the folder's trouble
  const std::string prefix = "." + base.substr(0, kTempBaseMax) + ".";
  std::vector<std::string> leftovers;
  {
    Listing listing(dfd.get());
    if (!listing.get()) return;
    while (dirent* d = ::readdir(listing.get())) {
      const std::string_view name = d->d_name;
      if (!is_write_temp_name(name) || name.size() != prefix.size() + kTempSuffix - 1 ||
          name.substr(0, prefix.size()) != prefix)
        continue;
      leftovers.emplace_back(name);
    }
  }
  for (const std::string& name : leftovers) {
    if (in_flight(dir + (dir == "/" ? "" : "/") + name)) continue;
    struct stat st;
    if (::fstatat(dfd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlinkat(dfd.get(), name.c_str(), 0);
  }
}

bool write_all(int fd, std::string_view data, int& err) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Gives the file at `from` the name `to` unless something has that name;
// false with the reason in `err` otherwise.
bool place_without_replacing(const std::string& from, const std::string& to, int& err) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  // The file system cannot refuse a replacement itself: a second hard link
  // fails when the name is taken; then the temporary name goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  err = errno;
  if (err != EPERM && err != EOPNOTSUPP) return false;
  // No hard links either: the name was free a moment ago.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    err = EEXIST;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  err = errno;
  return false;
}

// The names in the folder open at `dfd`, "." and ".." left out.
std::vector<std::string> folder_names(int dfd, const std::string& shown) {
  std::vector<std::string> names;
  Listing listing(dfd);
  if (!listing.get()) fail("read folder", shown, errno);
  // The copy shares its position with `dfd`, which an earlier listing moved.
  ::rewinddir(listing.get());
  errno = 0;
  while (dirent* d = ::readdir(listing.get())) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    names.emplace_back(d->d_name);
  }
  return names;
}

// Shows `admit` every entry below the folder open at `dfd`, links not followed.
void admit_below(int dfd, const std::string& shown, const RemoveAdmit& admit) {
  for (const std::string& name : folder_names(dfd, shown)) {
    std::string child = shown + "/" + name;
    admit(child);
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      fail("remove", child, errno);
    }
    if (!S_ISDIR(st.st_mode)) continue;
    Fd sub(::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) fail("remove", child, errno);
    admit_below(sub.get(), child, admit);
  }
}

// Empties the folder open at `dfd` (shown as `shown` in errors). Links and
// files are unlinked; folders are opened without following links and emptied
// before they are removed. `admit` (when set) is shown each entry first.
void empty_folder(int dfd, const std::string& shown, const RemoveAdmit& admit) {
  // Read whole (and closed) before the folders inside are opened.
  const std::vector<std::string> names = folder_names(dfd, shown);
  for (const std::string& name : names) {
    std::string child = shown + "/" + name;
    if (admit) admit(child);
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      fail("remove", child, errno);
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) fail("remove", child, errno);
      empty_folder(sub.get(), child, admit);
      if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail("remove", child, errno);
    } else if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      fail("remove", child, errno);
    }
  }
}

}  // namespace

void make_dir(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) fail("create folder", path, errno);
    return;
  }
  // Every level from the top down; an existing folder (or a link to one) is fine.
  std::size_t pos = 0;
  while (true) {
    pos = path.find('/', pos + 1);
    std::string level = pos == std::string::npos ? path : path.substr(0, pos);
    if (::mkdir(level.c_str(), 0777) != 0) {
      int e = errno;
      struct stat st;
      if (e != EEXIST || ::stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail("create folder", path, e == EEXIST ? ENOTDIR : e);
    }
    if (pos == std::string::npos) break;
  }
}

bool is_write_temp_name(std::string_view name) {
  if (name.size() < 2 + kTempSuffix || name.front() != '.' || !name.ends_with(".tmp")) return false;
  const std::size_t dot = name.size() - kTempSuffix;
  if (name[dot] != '.') return false;
  for (char c : name.substr(dot + 1, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return dot - 1 <= kTempBaseMax;  // the target's name part: 1 to 100 bytes
}

void write_file_atomic(const std::string& path, std::string_view data, const WriteHooks* hooks, OnExisting existing) {
  std::lock_guard serial(write_lock_for(path));
  const std::string dir = parent_of(path);
  const std::string base = base_of(path);
  if (base.empty()) fail("write file", path, EISDIR);

  bool keep_mode = false;
  struct stat old;
  if (::lstat(path.c_str(), &old) == 0) {
    if (existing == OnExisting::Refuse) fail("write file", path, EEXIST);
    if (S_ISDIR(old.st_mode)) fail("write file", path, EISDIR);
    if (S_ISLNK(old.st_mode)) {
      struct stat target;
      bool leads_somewhere = ::stat(path.c_str(), &target) == 0;
      throw FsError("failed to write file `" + path +
                    "`: " + (leads_somewhere ? "it is a symbolic link" : "the symbolic link leads to no file"));
    }
    // The mode bits decide, not access(): root may write anything, but a
    // writer who took the write permission away means the file to stay.
    if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0)
      throw FsError("failed to write file `" + path + "`: the file is read-only");
    keep_mode = S_ISREG(old.st_mode);
  } else if (errno != ENOENT) {
    fail("write file", path, errno);
  }

  remove_leftover_temps(dir, base);

  // Hidden name beside the target, short enough for any target name.
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
    tmp = dir + (dir == "/" ? "" : "/") + temp_name_for(base);
    int f = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keep_mode ? 0600 : 0666);
    if (f >= 0) {
      fd.reset(f);
    } else if (errno != EEXIST) {
      fail("write file", path, errno);
    }
  }
  if (fd.get() < 0) fail("write file", path, EEXIST);
  InFlight registered(tmp);

  auto abandon = [&](int err) {
    ::unlink(tmp.c_str());
    fail("write file", path, err);
  };
  int err = 0;
  if (keep_mode) {
    // Keep the owner when we may (the file belongs to someone else); a refusal
    // is harmless. Then the mode, since a change of owner clears set-id bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) abandon(errno);
  }
  if (!write_all(fd.get(), data, err)) abandon(err);
  if (::fsync(fd.get()) != 0) abandon(errno);
  if (::close(fd.release()) != 0) abandon(errno);
  if (hooks && hooks->before_rename) hooks->before_rename();
  if (existing == OnExisting::Refuse) {
    if (!place_without_replacing(tmp, path, err)) abandon(err);
  } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
    abandon(errno);
  }
  // Make the new name durable too.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
}

void remove_path(const std::string& path, bool recursive, const RemoveAdmit& admit) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) fail("remove", path, errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) fail("remove", path, errno);
    return;
  }
  if (recursive) {
    // O_NOFOLLOW: if the folder was swapped for a link since the lstat, stop.
    Fd dfd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dfd.get() < 0) fail("remove", path, errno);
    if (admit) admit_below(dfd.get(), path, admit);
    empty_folder(dfd.get(), path, admit);
  }
  if (::rmdir(path.c_str()) != 0) fail("remove", path, errno);
}

void rename_no_replace(const std::string& from, const std::string& to) {
  auto fail_rename = [&](int err) -> void {
    throw FsError("failed to rename `" + from + "` to `" + to + "`: " + reason(err));
  };
  struct stat src;
  if (::lstat(from.c_str(), &src) != 0) fail_rename(errno);
  if (from == to) return;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) fail_rename(e);
  // The file system cannot refuse a replacement itself. A file: link under
  // the new name (which fails if it is taken), then drop the old name.
  struct stat dst;
  if (::lstat(to.c_str(), &dst) == 0) fail_rename(EEXIST);
  if (!S_ISDIR(src.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) != 0) {
        int u = errno;
        ::unlink(to.c_str());
        fail_rename(u);
      }
      return;
    }
    if (errno == EEXIST) fail_rename(EEXIST);
  }
  // No hard links here (or a folder): the target was free a moment ago.
  if (::rename(from.c_str(), to.c_str()) != 0) fail_rename(errno);
}

}  // namespace shell::fs
