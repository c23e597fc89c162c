/*
 * Checks the log command a page calls and the file that the log plug-in opens when it is set up.
 * In the table test, each row goes through a freshly made plug-in, whose answer lands in a
 * recording responder while its output is read from the text added to the shared log file. The
 * second test runs the plug-in's setup against a fake application and follows one line into both
 * the file and standard output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "shell/core/app_handle.h"
#include "shell/core/invocation.h"
#include "shell/plugins.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/log_outputs.h"
#include "tests/native/support/scoped_env.h"

namespace {

using shell::Json;

class RecordingResponder final : public shell::Responder {
 public:
  // Keeps the answer instead of sending it on; a second answer would overwrite the first.
  void resolve(Json value) override { resolved = std::move(value); }
  void reject(std::string message) override { rejected = std::move(message); }
  // Optional, so that an answer of JSON null (set, holding null) differs from no answer at all
  // (not set).
  std::optional<Json> resolved;
  std::optional<std::string> rejected;
};

using zorvi::testing::FakeApp;

using zorvi::testing::ScopedEnv;

class LogCommand : public logtest::LogOutputsTest {
 protected:
  // Runs "plugin:log|log" with `args`; returns the responder.
  std::shared_ptr<RecordingResponder> call(const Json& args) {
    // Only the command is run here, not the plug-in's setup, so the table test reads its lines
    // through the base fixture's file.
    auto plugin = shell::plugins::log(zlog::Level::Debug);
    auto commands = plugin->commands();
    // A missing command is reported here, but the test goes on and `at` below then throws.
    EXPECT_EQ(commands.count("log"), 1u);
    auto responder = std::make_shared<RecordingResponder>();
    // Callers look at the responder as soon as this returns, so the command has to answer before
    // `fn` comes back.
    commands.at("log").fn(shell::Invocation("plugin:log|log", args, "main", nullptr, responder));
    return responder;
  }
};

TEST_F(LogCommand, LevelsTargetsAndArgumentErrors) {
  // Also expected when the arguments are an array: the error then names `level`, although no
  // single argument is at fault.
  const std::string bad_level = "invalid args `level` for command `log`: ";
  struct Case {
    const char* name;
    Json args;
    std::optional<std::string> line_suffix;  // the written line after the stamp; none: nothing written
    std::optional<std::string> error;        // the rejection; none: answered null
  };
  // Each row with an error expects no line, so a bad optional argument such as `line` -2 stops the
  // write too. Level 1 is the one row with neither line nor error. The huge level is the largest
  // unsigned 64-bit number and must be shown whole; read as signed it would appear as -1.
  const std::vector<Case> cases = {
      {"level 0",
       {{"level", 0}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid value: integer `0`, expected a log level from 1 to 5"},
      {"level 1 is Trace: dropped, still answered", {{"level", 1}, {"message", "m"}}, std::nullopt, std::nullopt},
      {"level 2", {{"level", 2}, {"message", "m"}}, "[webview][DEBUG] m", std::nullopt},
      {"level 3 with location",
       {{"level", 3}, {"message", "m"}, {"location", "save@zorvi-app://localhost/a.js:3:7"}},
       "[webview:save@zorvi-app://localhost/a.js:3:7][INFO] m",
       std::nullopt},
      {"level 4", {{"level", 4}, {"message", "m"}}, "[webview][WARN] m", std::nullopt},
      {"level 5", {{"level", 5}, {"message", "two\nlines"}}, "[webview][ERROR] two\nlines", std::nullopt},
      {"level 6",
       {{"level", 6}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid value: integer `6`, expected a log level from 1 to 5"},
      {"level -1",
       {{"level", -1}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid value: integer `-1`, expected a log level from 1 to 5"},
      {"huge level",
       {{"level", 18446744073709551615ull}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid value: integer `18446744073709551615`, expected a log level from 1 to 5"},
      {"level \"3\"",
       {{"level", "3"}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid type: string \"3\", expected a log level from 1 to 5"},
      {"level 3.5",
       {{"level", 3.5}, {"message", "m"}},
       std::nullopt,
       bad_level + "invalid type: floating point `3.5`, expected a log level from 1 to 5"},
      {"missing level", {{"message", "m"}}, std::nullopt, bad_level + "command log missing required key level"},
      {"missing message",
       {{"level", 3}},
       std::nullopt,
       "invalid args `message` for command `log`: command log missing required key message"},
      {"message not a string",
       {{"level", 3}, {"message", 7}},
       std::nullopt,
       "invalid args `message` for command `log`: invalid type: integer `7`, expected a string"},
      {"empty location", {{"level", 3}, {"message", "m"}, {"location", ""}}, "[webview:][INFO] m", std::nullopt},
      {"null location", {{"level", 3}, {"message", "m"}, {"location", nullptr}}, "[webview][INFO] m", std::nullopt},
      {"location not a string",
       {{"level", 3}, {"message", "m"}, {"location", 1}},
       std::nullopt,
       "invalid args `location` for command `log`: invalid type: integer `1`, expected a string"},
      {"file, line and key values are not written",
       {{"level", 3}, {"message", "m"}, {"file", "a.ts"}, {"line", 12}, {"keyValues", {{"k", "v"}}}},
       "[webview][INFO] m",
       std::nullopt},
      {"key value not a string",
       {{"level", 3}, {"message", "m"}, {"keyValues", {{"k", 1}}}},
       std::nullopt,
       "invalid args `keyValues` for command `log`: invalid type: integer `1`, expected a string"},
      {"negative line",
       {{"level", 3}, {"message", "m"}, {"line", -2}},
       std::nullopt,
       "invalid args `line` for command `log`: invalid type: integer `-2`, expected a line number"},
      {"arguments not an object", Json::array({3, "m"}), std::nullopt,
       bad_level + "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file grows from row to row, so its size before the call marks where this row's text
    // starts.
    const std::size_t before = file_text().size();
    auto r = call(c.args);
    const std::string written = file_text().substr(before);
    if (c.error) {
      EXPECT_FALSE(r->resolved);
      EXPECT_EQ(r->rejected, c.error);
    } else {
      EXPECT_FALSE(r->rejected) << *r->rejected;
      // Ends the whole test when there is no answer, since the next line dereferences it.
      ASSERT_TRUE(r->resolved);
      EXPECT_TRUE(r->resolved->is_null());
    }
    if (c.line_suffix) {
      // The first 22 characters are the stamp. The clamp matters when less was written: with 0
      // characters, substr(0) gives "" and the comparison fails plainly, where substr(22) would
      // throw.
      EXPECT_EQ(written.substr(std::min<std::size_t>(written.size(), 22)), *c.line_suffix + "\n");
      EXPECT_THAT(written, ::testing::MatchesRegex(std::string(logtest::kStampPattern) + ".*"));
    } else {
      EXPECT_EQ(written, "");
    }
  }
}

TEST_F(LogCommand, SetUpOpensTheProductsFileInTheIdentifiersLogFolder) {
  ScopedEnv data_home("XDG_DATA_HOME", dir_.text("data"));
  shell::ApplicationContext context;
  context.product_name = "zorvi";
  context.identifier = "io.example.app";
  FakeApp app(context);
  // Starting from Off, the Debug level expected below has to come from the plug-in and not from an
  // earlier test.
  zlog::set_max_level(zlog::Level::Off);
  {
    // The block destroys the plug-in before the file is read.
    auto plugin = shell::plugins::log(zlog::Level::Debug);
    plugin->setup(app, Json());
    EXPECT_EQ(zlog::max_level(), zlog::Level::Debug);
    ZLOG_DEBUG("zorvi_lib", "into the file");
  }
  const std::string log = logtest::read_file(dir_.text("data/io.example.app/logs/zorvi.log"));
  EXPECT_THAT(log, ::testing::EndsWith("[zorvi_lib][DEBUG] into the file\n"));
  // Both outputs must hold the same text, stamp included.
  EXPECT_EQ(stdout_text(), log);
}

}  // namespace
