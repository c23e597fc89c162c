/*
 * Pins down the text of a log record, first through the pure formatting function with fixed times,
 * then through the logging macros and the two outputs of the shared fixture. The formatting tests
 * compare whole strings, while the output tests match the time stamp by pattern because it comes
 * from the clock. The level tests also count how often a message gets built, since a dropped
 * record should cost no string work.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "tests/native/support/log_outputs.h"

namespace {

using namespace std::chrono;

// The sum takes the finest unit, milliseconds, and counts from 1970 in UTC, so the result does not
// depend on the machine's time zone.
sys_time<milliseconds> utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

struct FormatCase {
  const char* name;
  sys_time<milliseconds> when;
  zlog::Level level;
  std::string target;
  std::string message;
  std::string expected;
};

TEST(LogFormat, LongMessagesAndTargetsAreCutAtACharacterBoundary) {
  const auto t = utc(2025, 6, 1, 8, 15, 42);
  const std::string head = "[2025-06-01][08:15:42][t][INFO] ";
  // The cap applies to the message's bytes alone; the note about cut bytes comes on top, so a
  // shortened record is longer than the cap.
  const std::size_t cap = zlog::kMaxMessageBytes;
  struct Case {
    const char* name;
    std::string message;
    // In the last case the message has cap + 3 bytes and its three-byte character starts at cap -
    // 1. Keeping part of it would leave broken UTF-8, so cap - 1 bytes stay and 4 are reported
    // cut: the character's three and the "b".
    std::string expected_message;
  } cases[] = {
      {"at the limit", std::string(cap, 'a'), std::string(cap, 'a')},
      {"one byte over", std::string(cap + 1, 'a'), std::string(cap, 'a') + " [1 bytes cut]"},
      {"64 MiB", std::string(64u << 20, 'a'),
       std::string(cap, 'a') + " [" + std::to_string((64u << 20) - cap) + " bytes cut]"},
      // a three-byte character across the limit is dropped whole
      {"character across the limit", std::string(cap - 1, 'a') + "\xea\xb0\x80" + "b",
       std::string(cap - 1, 'a') + " [4 bytes cut]"},
  };
  for (const Case& c : cases) {
    // A plain comparison prints only the case name on failure, where EXPECT_EQ would print both
    // strings, up to 64 MiB.
    EXPECT_TRUE(zlog::format_line(t, zlog::Level::Info, "t", c.message) == head + c.expected_message + "\n") << c.name;
  }
  // A target that is too long is shortened without a note, unlike a message.
  std::string line = zlog::format_line(t, zlog::Level::Info, std::string(100000, 'w'), "m");
  EXPECT_EQ(line, "[2025-06-01][08:15:42][" + std::string(zlog::kMaxTargetBytes, 'w') + "][INFO] m\n");
}

// Message and target go in unchanged: line breaks are not escaped or indented, so one record may
// span several lines, and an empty message still leaves the space after the level.
TEST(LogFormat, LinesMatchTheFormatExactly) {
  const auto t = utc(2025, 6, 1, 8, 15, 42);
  const std::vector<FormatCase> cases = {
      {"error", t, zlog::Level::Error, "zorvi_lib", "boom", "[2025-06-01][08:15:42][zorvi_lib][ERROR] boom\n"},
      {"warn", t, zlog::Level::Warn, "zorvi_lib::api::zorvi_client", "[ZorviClient::new] slow",
       "[2025-06-01][08:15:42][zorvi_lib::api::zorvi_client][WARN] [ZorviClient::new] slow\n"},
      {"info", t, zlog::Level::Info, "webview", "ready", "[2025-06-01][08:15:42][webview][INFO] ready\n"},
      {"debug", t, zlog::Level::Debug, "zorvi_lib::services::content_suggestions_service", "x = 1",
       "[2025-06-01][08:15:42][zorvi_lib::services::content_suggestions_service][DEBUG] x = 1\n"},
      {"trace", t, zlog::Level::Trace, "zorvi_lib", "fine", "[2025-06-01][08:15:42][zorvi_lib][TRACE] fine\n"},
      {"line breaks stay in one record", t, zlog::Level::Info, "webview", "first\nsecond\n  third",
       "[2025-06-01][08:15:42][webview][INFO] first\nsecond\n  third\n"},
      {"non-ASCII message and target", t, zlog::Level::Info, "webview:저장@zorvi-app://localhost/a.js:1:2",
       "문서를 저장했습니다 ✓ — ünïcödé",
       "[2025-06-01][08:15:42][webview:저장@zorvi-app://localhost/a.js:1:2][INFO] 문서를 저장했습니다 ✓ — ünïcödé\n"},
      {"empty message", t, zlog::Level::Debug, "zorvi_lib", "", "[2025-06-01][08:15:42][zorvi_lib][DEBUG] \n"},
      {"zero padding", utc(2026, 1, 2, 3, 4, 5), zlog::Level::Info, "t", "m", "[2026-01-02][03:04:05][t][INFO] m\n"},
      {"midnight", utc(2024, 2, 29, 0, 0, 0), zlog::Level::Info, "t", "m", "[2024-02-29][00:00:00][t][INFO] m\n"},
      {"fractions of a second are cut, not rounded", utc(2025, 12, 31, 23, 59, 59, 999), zlog::Level::Info, "t", "m",
       "[2025-12-31][23:59:59][t][INFO] m\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zlog::format_line(c.when, c.level, c.target, c.message), c.expected) << c.name;
  }
}

class LogWrite : public logtest::LogOutputsTest {};

TEST_F(LogWrite, EveryRecordReachesBothOutputsAsTheSameLine) {
  ZLOG_INFO("zorvi_lib", "hello");
  ZLOG_ERROR("zorvi_lib::api::zorvi_client", "two\nlines");
  const std::string out = stdout_text();
  // Equality covers the time stamp too, so both outputs must carry the same one and the pattern
  // needs checking against only one of them.
  EXPECT_EQ(out, file_text());
  const std::regex expected(std::string("^") + logtest::kStampPattern + R"(\[zorvi_lib\]\[INFO\] hello\n)" +
                            logtest::kStampPattern + R"(\[zorvi_lib::api::zorvi_client\]\[ERROR\] two\nlines\n$)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

// The counter shows that the macro tests the level before evaluating its message argument. The
// direct call skips the macro and shows that the write function filters by level as well.
TEST_F(LogWrite, TraceIsDroppedBeforeItsMessageIsBuilt) {
  int built = 0;
  auto message = [&] {
    ++built;
    return std::string("expensive");
  };
  ZLOG_TRACE("zorvi_lib", message());
  zlog::write(zlog::Level::Trace, "zorvi_lib", "direct");
  EXPECT_EQ(built, 0);
  EXPECT_EQ(stdout_text(), "");
  EXPECT_EQ(file_text(), "");

  // Counterpart to the zero above: at an enabled level the same lambda runs exactly once, so the
  // counter does work.
  ZLOG_DEBUG("zorvi_lib", message());
  EXPECT_EQ(built, 1);
  EXPECT_THAT(file_text(), ::testing::EndsWith("[zorvi_lib][DEBUG] expensive\n"));
}

TEST_F(LogWrite, NothingIsWrittenBeforeTheLevelIsSet) {
  zlog::set_max_level(zlog::Level::Off);
  int built = 0;
  // The comma expression raises the counter only if the macro evaluates its argument; with the
  // level Off, not even an error does that.
  ZLOG_ERROR("zorvi_lib", (++built, std::string("lost")));
  EXPECT_EQ(built, 0);
  EXPECT_EQ(file_text(), "");
  EXPECT_EQ(stdout_text(), "");
}

}  // namespace
