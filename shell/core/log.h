#pragma once
// The logging facade every native record goes through. The level is tested
// before the message is built: use the ZLOG_* macros, whose message arguments
// are not evaluated for a dropped record.
//
//   ZLOG_DEBUG("zorvi_lib", "[tag] value = " + value);
#include <functional>
#include <string>
#include <string_view>

namespace zlog {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// True when a record of this level would be written. Nothing is written until
// the log plug-in has started and set the level (the program runs at Debug).
bool enabled(Level level) noexcept;
void set_max_level(Level level) noexcept;
Level max_level() noexcept;

// Tests: while a capture is installed every record that passes the level is
// also handed to it (after it was written to the outputs). Pass {} to remove.
using Capture = std::function<void(Level level, std::string_view target, std::string_view message)>;
void set_capture_for_testing(Capture capture);

// Writes one record. Safe from any thread; never throws.
void write(Level level, std::string_view target, std::string_view message) noexcept;

// Writes `text` to standard output as it is (no stamp, target or level), through
// the log's own standard-output descriptor and under its lock, so it never
// interleaves with a record's line. Written whatever the level; a failed write
// is ignored. Safe from any thread; never throws.
void write_stdout(std::string_view text) noexcept;

}  // namespace zlog

#define ZLOG_AT(level, target, message)                                    \
  do {                                                                     \
    if (::zlog::enabled(level)) ::zlog::write(level, (target), (message)); \
  } while (0)
#define ZLOG_ERROR(target, message) ZLOG_AT(::zlog::Level::Error, target, message)
#define ZLOG_WARN(target, message) ZLOG_AT(::zlog::Level::Warn, target, message)
#define ZLOG_INFO(target, message) ZLOG_AT(::zlog::Level::Info, target, message)
#define ZLOG_DEBUG(target, message) ZLOG_AT(::zlog::Level::Debug, target, message)
#define ZLOG_TRACE(target, message) ZLOG_AT(::zlog::Level::Trace, target, message)
