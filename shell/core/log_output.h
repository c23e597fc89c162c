#pragma once
// The log's outputs, its line format and the file rule at start. The log
// plug-in uses these to set the log up; everything else logs through log.h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/log.h"

namespace zlog {

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("" for Off).
std::string_view level_name(Level level) noexcept;

// Longest message and target a record keeps; a longer message is cut at a
// character boundary and ends with " [N bytes cut]".
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxTargetBytes = 1024;

// One record as written to both outputs:
//   [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n
// with the date and time in UTC and the message unchanged up to the limit above.
std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message);

// Where lines go. Each output is a file descriptor with its own lock, held for
// a whole line. Standard output is descriptor 1 (when it was open at start)
// until changed; there is no file output until the log plug-in sets one. -1
// turns an output off. The log does not own the descriptors: the caller keeps
// them open while they are set.
void set_stdout_output(int fd);
void set_file_output(int fd);

// The file rule at start:
//   1. create `folder` with any missing parents;
//   2. when `folder`/`file_name` exists and is larger than `size_limit` bytes,
//      delete it (a file of exactly `size_limit` bytes is kept);
//   3. open the file for appending, creating it when missing.
// Returns the open descriptor (close-on-exec). Throws shell::Error naming the
// step and the path when any step fails.
inline constexpr std::uintmax_t kLogFileSizeLimit = 40000;
int open_log_file(const std::string& folder, const std::string& file_name,
                  std::uintmax_t size_limit = kLogFileSizeLimit);

}  // namespace zlog
