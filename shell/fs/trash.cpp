#include "shell/fs/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "shell/fs/fs_ops.h"

namespace shell::fs {

namespace {

[[noreturn]] void fail_trash(const std::string& path, int err) {
  throw FsError("failed to move `" + path + "` to the trash: " + std::strerror(err) + " (os error " +
                std::to_string(err) + ")");
}

std::string parent_folder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder of ours (mode 0700): made when missing; an existing one must be a
// real folder, not a link.
bool own_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every missing level of `path`, each made 0700 (as the data home and the trash are).
bool own_folders(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = parent_folder(path);
  if (parent != path && !own_folders(parent)) return false;
  return own_folder(path);
}

// The Path value of an info record: every byte but the unreserved ones and
// "/" written as %XX, as a URI's path is.
std::string escape_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string deletion_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// A name kept short enough that "<name>.trashinfo" fits in one file name,
// cut at a character's start.
std::string fitting_name(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

struct Trash {
  std::string folder;  // holds "files" and "info"
  std::string top;     // paths in the records are relative to it; "" for absolute paths
};

// The topmost folder above `path` on the same file system.
std::string mount_top(const std::string& path, dev_t dev) {
  std::string at = parent_folder(path);
  while (at != "/") {
    const std::string up = parent_folder(at);
    struct stat st;
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    at = up;
  }
  return at;
}

std::optional<Trash> trash_for(const std::string& path, dev_t dev) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::string home_trash = home_trash_folder(data_home ? data_home : "", home ? home : "");
  if (!home_trash.empty() && home_trash[0] == '/' && own_folders(home_trash)) {
    struct stat st;
    if (::stat(home_trash.c_str(), &st) == 0 && st.st_dev == dev) return Trash{home_trash, ""};
  }
  const std::string top = mount_top(path, dev);
  const std::string uid = std::to_string(::getuid());
  const std::string base = top == "/" ? "" : top;
  // The administrator's shared trash: a real folder with the sticky bit.
  struct stat shared;
  if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
    const std::string own = base + "/.Trash/" + uid;
    if (own_folder(own)) return Trash{own, top};
  }
  const std::string own = base + "/.Trash-" + uid;
  if (own_folder(own)) {
    struct stat st;
    if (::lstat(own.c_str(), &st) == 0 && st.st_uid == ::getuid()) return Trash{own, top};
  }
  return std::nullopt;
}

}  // namespace

std::string home_trash_folder(const std::string& data_home, const std::string& home) {
  if (!data_home.empty() && data_home[0] == '/') return data_home + "/Trash";
  if (home.empty()) return "";
  return home + "/.local/share/Trash";
}

bool move_to_trash(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) fail_trash(path, errno);
  const std::optional<Trash> trash = trash_for(path, st.st_dev);
  if (!trash) return false;
  const std::string files = trash->folder + "/files";
  const std::string info = trash->folder + "/info";
  if (!own_folder(files) || !own_folder(info)) return false;

  std::string recorded = path;
  if (!trash->top.empty() && trash->top != "/")
    recorded = path.substr(trash->top.size() + 1);
  else if (trash->top == "/")
    recorded = path.substr(1);
  const std::string record = "[Trash Info]\nPath=" + escape_path(recorded) + "\nDeletionDate=" + deletion_date() + "\n";

  const std::string name = fitting_name(last_name(path), 200);
  for (int n = 1; n < 10000; ++n) {
    const std::string entry = n == 1 ? name : name + "." + std::to_string(n);
    const std::string info_path = info + "/" + entry + ".trashinfo";
    // The record claims the name: whoever makes it first owns it.
    int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    const std::string target = files + "/" + entry;
    struct stat taken;
    if (!written || ::lstat(target.c_str(), &taken) == 0) {
      ::unlink(info_path.c_str());
      if (!written) return false;
      continue;
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
      const int err = errno;
      ::unlink(info_path.c_str());
      if (err == EXDEV) return false;
      fail_trash(path, err);
    }
    return true;
  }
  return false;
}

}  // namespace shell::fs
