/*
 * Recognises an executable for this machine, keeps a download on disk and swaps a new program in
 * for the old one. DownloadFile takes the chunks through append and then maps the finished file
 * for reading; replace_executable writes its bytes to a second temporary file and renames that
 * over the target. Both files are made in the target's own folder, because a rename is atomic only
 * within one file system. remove_install_leftovers finds them again by their name patterns, so the
 * patterns must change together.
 */
#include "shell/updater/install.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "shell/core/error.h"

namespace shell::updater {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#endif

// Reads errno, so it has to come before any clean-up call that could overwrite it.
Error os_error(const std::string& what) {
  return Error("failed to install the update: " + what + ": " + std::strerror(errno));
}

// "app" gives ".", "/app" gives "/" and "/opt/app" gives "/opt".
std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool is_native_executable(std::span<const std::uint8_t> bytes) {
  Elf64_Ehdr h;
  if (bytes.size() < sizeof h) return false;
  // Copied out because the span need not be aligned for the header struct.
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return false;
  if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_ident[EI_VERSION] != EV_CURRENT)
    return false;
  if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return false;
  if (h.e_machine != kMachine || h.e_version != EV_CURRENT) return false;
  // Shared libraries are ET_DYN too; this turns away those without an entry point.
  if (h.e_entry == 0 || h.e_phnum == 0) return false;
  return true;
}

void replace_executable(const std::string& target, std::span<const std::uint8_t> bytes) {
  std::string folder = folder_of(target);
  // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken.
  std::string name = target.substr(target.rfind('/') + 1);
  std::vector<char> tmpl;
  std::string pattern = folder + "/." + name + ".update-XXXXXX";
  tmpl.assign(pattern.begin(), pattern.end());
  tmpl.push_back('\0');

  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw os_error("cannot create a file beside " + target);
  std::string tmp(tmpl.data());
  // Builds the error first, since close and unlink may change errno. Use it while `fd` is still
  // open; the later failures clean up by themselves so as not to close it twice.
  auto fail = [&](const std::string& what) {
    Error e = os_error(what);
    close(fd);
    unlink(tmp.c_str());
    return e;
  };

  std::size_t written = 0;
  // write may take fewer bytes than asked, or be interrupted by a signal before taking any; both
  // cases go round again.
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail("write");
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (fsync(fd) != 0) throw fail("fsync");
  // mkostemp creates the file as 0600, and the rename keeps the new file's mode, not the old
  // program's.
  if (fchmod(fd, 0755) != 0) throw fail("chmod");
  if (close(fd) != 0) {
    Error e = os_error("close");
    unlink(tmp.c_str());
    throw e;
  }
  // Swaps the name, not the contents: a process still running the old program keeps its file,
  // while Linux refuses to open a running executable for writing.
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    Error e = os_error("rename over " + target);
    unlink(tmp.c_str());
    throw e;
  }
  // Make the rename itself durable.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The target is already replaced here, so a failed folder sync is ignored; an exception would
  // wrongly say that the target is unchanged.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

namespace {

// "XXXXXX" as mkostemp fills it.
bool is_temp_suffix(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string hidden_name(const std::string& target, const char* kind) {
  return "." + target.substr(target.rfind('/') + 1) + kind;
}

}  // namespace

DownloadFile::DownloadFile(const std::string& target) {
  std::string pattern = folder_of(target) + "/" + hidden_name(target, ".download-") + "XXXXXX";
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  tmpl.push_back('\0');
  fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) throw os_error("cannot create a file beside " + target);
  path_ = tmpl.data();
}

DownloadFile::~DownloadFile() {
  if (map_) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
  if (!path_.empty()) unlink(path_.c_str());
}

// size_ grows by what write accepted, so it matches the file's length even when a later write
// throws.
void DownloadFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error("write " + path_);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
}

// Call this after the last append: the mapping is made once, with the size of that moment, and is
// reused by later calls.
std::span<const std::uint8_t> DownloadFile::bytes() {
  // mmap refuses a length of zero, so an empty file gives an empty span.
  if (size_ == 0) return {};
  if (!map_) {
    void* m = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (m == MAP_FAILED) throw os_error("read " + path_);
    map_ = m;
  }
  return {static_cast<const std::uint8_t*>(map_), static_cast<std::size_t>(size_)};
}

// Run this while no install for the same target is under way, because live files carry the same
// names. For "/opt/app", ".app.update-a1B2c3" matches, with 12 characters of prefix and 6 of
// suffix.
std::size_t remove_install_leftovers(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string kinds[] = {hidden_name(target, ".download-"), hidden_name(target, ".update-")};
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  // Names are gathered first and removed after closedir, so the folder doesn't change while it is
  // being read.
  std::vector<std::string> names;
  while (dirent* d = readdir(dir)) {
    std::string_view name = d->d_name;
    for (const std::string& kind : kinds)
      if (name.size() == kind.size() + 6 && name.substr(0, kind.size()) == kind &&
          is_temp_suffix(name.substr(kind.size())))
        names.emplace_back(name);
  }
  closedir(dir);
  std::size_t removed = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    // lstat does not follow links, so a symbolic link with a matching name is not a regular file
    // and stays.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::string current_executable() {
  std::vector<char> buf(4096);
  // readlink adds no terminating zero; the returned count sets the string's length. Once the
  // running file has been replaced, Linux appends " (deleted)" to this path, so take it before
  // installing.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) throw Error(std::string("failed to find the running executable: ") + std::strerror(errno));
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace shell::updater
