#pragma once
// What the disk operations share: the failure they throw with the system's
// reason, a file handle that closes itself, and the listing of an open folder.
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "shell/fs/fs_ops.h"

namespace shell::fs::detail {

inline std::string reason(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

[[noreturn]] inline void fail(std::string_view what, std::string_view path, int err) {
  std::string msg = "failed to ";
  msg += what;
  msg += " `";
  msg += path;
  msg += "`: ";
  msg += reason(err);
  throw FsError(msg);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The listing of a folder open at a handle, read through a copy of that
// handle (the handle itself stays open for the *at calls) and closed with it.
// When opening fails, get() is null and errno tells why.
class Listing {
 public:
  explicit Listing(int dfd) {
    const int copy = ::dup(dfd);
    if (copy < 0) return;
    dir_ = ::fdopendir(copy);
    if (!dir_) {
      const int e = errno;
      ::close(copy);
      errno = e;
    }
  }
  ~Listing() {
    if (dir_) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_ = nullptr;
};

}  // namespace shell::fs::detail
