#pragma once
// The program inside a verified download: the download itself when it is this
// platform's executable, or the first such entry of a zip archive. Archive
// entries are read into memory only; their names never become paths.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace shell::updater {

inline constexpr std::size_t kMaxProgramBytes = 512u * 1024 * 1024;  // 512 MiB

// True when `bytes` begin like a zip archive (a local file header, or the end
// record of an empty archive).
bool is_zip_archive(std::span<const std::uint8_t> bytes);

// The bytes of the program to install. A bare executable of this platform is
// returned as it is. In a zip archive the entries are taken in the archive's
// order; folders and entries whose name is absolute or climbs out with ".."
// are passed over, and the first entry that is an executable of this platform
// is read, at most `max_bytes` of it. Throws shell::Error:
//   "invalid updater binary format" for anything else,
//   "binary for the current target not found in the archive" when no entry
//   qualifies, and an error naming the entry when it is larger than the
//   limit, damaged or encrypted.
std::vector<std::uint8_t> program_from_download(std::span<const std::uint8_t> bytes,
                                                std::size_t max_bytes = kMaxProgramBytes);

}  // namespace shell::updater
