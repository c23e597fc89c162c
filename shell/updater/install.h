#pragma once
// Installation on Linux: the verified update is the program itself, and it
// replaces the executable in one rename.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell::updater {

// True when `bytes` begin with a 64-bit little-endian ELF header of an
// executable (or position-independent executable) for this build's
// architecture.
bool is_native_executable(std::span<const std::uint8_t> bytes);

// Writes `bytes` to a new file beside `target`, flushes it, makes it 0755 and
// renames it over `target`. On any failure the temporary file is removed,
// `target` is unchanged, and shell::Error is thrown.
void replace_executable(const std::string& target, std::span<const std::uint8_t> bytes);

// The running program's executable, resolved once.
std::string current_executable();

// A download on its way to disk: a new file beside `target`, hidden and
// readable by its owner only ("." and the target's name, ".download-" and six
// characters), removed when the object goes unless the download is installed
// from it. Throws shell::Error when the file cannot be made or written.
class DownloadFile {
 public:
  explicit DownloadFile(const std::string& target);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  void append(std::string_view bytes);
  // The whole file as written, mapped (read only) for as long as the object
  // lives: the bytes stay on disk, not on the heap.
  std::span<const std::uint8_t> bytes();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  void* map_ = nullptr;
};

// Removes what installs that were cut short (the program ended mid-way) left
// beside `target`: the hidden download and replacement files named after it,
// when they are regular files of this user. Answers how many were removed.
std::size_t remove_install_leftovers(const std::string& target);

}  // namespace shell::updater
