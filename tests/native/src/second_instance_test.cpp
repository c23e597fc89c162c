// The second-instance callback: the event (or none), the exact log record and
// the focus request, in the order they happen.
#include "src/second_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/log.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/program_context.h"

namespace {

constexpr const char* kProg = "/usr/bin/zorvi";

std::string record(const std::string& list) {
  return "log zorvi_lib DEBUG [single-instance] ### a new app instance was opened with " + list +
         " and the deep link event was already triggered";
}

struct CallbackCase {
  const char* name;
  std::vector<std::string> args;
  bool with_window;
  std::vector<std::string> expected;  // the emits, the record and the focus, in order
};

class SecondInstanceCallback : public ::testing::TestWithParam<CallbackCase> {
 protected:
  void SetUp() override {
    saved_ = zlog::max_level();
    zlog::set_max_level(zlog::Level::Debug);
    zlog::set_capture_for_testing([this](zlog::Level level, std::string_view target, std::string_view message) {
      static const char* names[] = {"", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
      seen_.push_back("log " + std::string(target) + " " + names[static_cast<int>(level)] + " " + std::string(message));
    });
  }
  void TearDown() override {
    zlog::set_capture_for_testing({});
    zlog::set_max_level(saved_);
  }

  std::vector<std::string> seen_;
  zlog::Level saved_ = zlog::Level::Off;
};

TEST_P(SecondInstanceCallback, EmitsLogsAndFocuses) {
  const CallbackCase& c = GetParam();
  zorvi::testing::FakeApp app(testing_si::program_context("io.zorvi.app"));
  app.spawn_inline = true;
  app.has_main_window = c.with_window;
  app.note = [this](std::string line) { seen_.push_back(std::move(line)); };
  zorvi::on_second_instance(app, c.args, "/home/u");
  EXPECT_EQ(seen_, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondInstanceCallback,
    ::testing::Values(
        CallbackCase{"no_arguments", {kProg}, true, {record("[\"/usr/bin/zorvi\"]"), "focus main"}},
        CallbackCase{"link_alone",
                     {kProg, "zorvi://auth/callback?code=abc&navigate_app_path=/editor#top"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://auth/callback?code=abc&navigate_app_path=/editor#top\"]",
                      record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]"), "focus main"}},
        // The hand-over splits at "|" also inside a query, so what follows a
        // link with a query may be part of it: none of it reaches the log.
        CallbackCase{"link_plus_one_more",
                     {kProg, "zorvi://auth/callback?code=abc", "--flag"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]"), "focus main"}},
        CallbackCase{"query_split_at_a_bar",
                     {kProg, "zorvi://auth?state=a", "code=X"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi://auth\"]"), "focus main"}},
        CallbackCase{"fragment_split_at_bars",
                     {kProg, "--x", "zorvi://auth#a", "code=X", "verifier=Y"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"--x\", \"zorvi://auth\"]"), "focus main"}},
        CallbackCase{"bar_before_the_query",
                     {kProg, "zorvi://auth", "next?code=X"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi://auth\", \"next\"]"), "focus main"}},
        CallbackCase{"link_without_query_keeps_the_rest",
                     {kProg, "zorvi://auth/callback", "--flag"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\", \"--flag\"]"), "focus main"}},
        // Every argument loses its query and fragment, whatever its form, and
        // every address its user part: none of these reaches the log.
        CallbackCase{"another_scheme",
                     {kProg, "https://example.com/cb?code=abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"https://example.com/cb\"]"), "focus main"}},
        CallbackCase{"link_as_an_option_value",
                     {kProg, "--url=zorvi://auth?code=abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"--url=zorvi://auth\"]"), "focus main"}},
        CallbackCase{"escaped_scheme_separator",
                     {kProg, "zorvi%3A//auth?code=abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi%3A//auth\"]"), "focus main"}},
        CallbackCase{"behind_a_zero_width_space",
                     {kProg, "\u200bzorvi://auth/callback#code=abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"\u200bzorvi://auth/callback\"]"), "focus main"}},
        CallbackCase{"escaped_query_in_the_path",
                     {kProg, "zorvi://auth/callback%3fcode%3Dabc"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://auth/callback%3Fcode%3Dabc\"]",
                      record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]"), "focus main"}},
        CallbackCase{"escaped_twice",
                     {kProg, "x=zorvi%253A%252F%252Fauth%253Fcode%253Dabc", "y%2523abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"x=zorvi%253A%252F%252Fauth\"]"), "focus main"}},
        CallbackCase{"escaped_fragment_after_plain_arguments",
                     {kProg, "--flag", "notes/a%23abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"--flag\", \"notes/a\"]"), "focus main"}},
        CallbackCase{"user_part",
                     {kProg, "zorvi://abc:secret@auth/callback"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://abc:secret@auth/callback\"]",
                      record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]"), "focus main"}},
        CallbackCase{
            "user_part_with_at_signs_and_backslashes",
            {kProg, "https:\\\\a@b@example.com\\cb", "zorvi:/auth"},
            true,
            {record("[\"/usr/bin/zorvi\", \"https:\\\\\\\\example.com\\\\cb\", \"zorvi:/auth\"]"), "focus main"}},
        CallbackCase{"escaped_user_part",
                     {kProg, "zorvi%3A%2F%2Fabc%3Asecret%40auth%2Fcallback"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi%3A%2F%2Fauth%2Fcallback\"]"), "focus main"}},
        CallbackCase{"at_sign_outside_an_address_kept",
                     {kProg, "writer@example.com", "a//b"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"writer@example.com\", \"a//b\"]"), "focus main"}},
        CallbackCase{"scheme_lower_cased",
                     {kProg, "ZORVI://auth/callback?code=abc"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://auth/callback?code=abc\"]",
                      record("[\"/usr/bin/zorvi\", \"ZORVI://auth/callback\"]"), "focus main"}},
        CallbackCase{
            "not_a_url", {kProg, "hello world"}, true, {record("[\"/usr/bin/zorvi\", \"hello world\"]"), "focus main"}},
        CallbackCase{"relative_path_is_not_a_url",
                     {kProg, "notes/draft.md"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"notes/draft.md\"]"), "focus main"}},
        // Links of our scheme that do not parse still lose their query in the log.
        CallbackCase{"own_scheme_not_parsing",
                     {kProg, "zorvi://[bad?code=abc"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"zorvi://[bad\"]"), "focus main"}},
        CallbackCase{"own_scheme_leading_blank",
                     {kProg, " Zorvi://auth/callback#code=abc"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://auth/callback#code=abc\"]",
                      record("[\"/usr/bin/zorvi\", \" Zorvi://auth/callback\"]"), "focus main"}},
        CallbackCase{
            "own_scheme_query_kept_as_written",
            {kProg, "zorvi://auth/callback?code=a%2Fb+c%zz&navigate_app_path=%2Feditor"},
            true,
            {"emit deep-link://new-url [\"zorvi://auth/callback?code=a%2Fb+c%zz&navigate_app_path=%2Feditor\"]",
             record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]"), "focus main"}},
        // A URL parser drops tabs, so the log must not keep this query either.
        CallbackCase{"own_scheme_split_by_tab",
                     {kProg, "zo\trvi://auth?code=abc"},
                     true,
                     {"emit deep-link://new-url [\"zorvi://auth?code=abc\"]",
                      record("[\"/usr/bin/zorvi\", \"zo\\trvi://auth\"]"), "focus main"}},
        CallbackCase{"escaped_characters",
                     {kProg,
                      "a\"b\\c\nd\te\x01"
                      "f\x7f"},
                     true,
                     {record("[\"/usr/bin/zorvi\", \"a\\\"b\\\\c\\nd\\te\\u{1}f\\u{7f}\"]"), "focus main"}},
        CallbackCase{"empty_list", {}, true, {record("[]"), "focus main"}},
        CallbackCase{"no_window_still_emits_and_logs",
                     {kProg, "zorvi://auth/callback?code=abc"},
                     false,
                     {"emit deep-link://new-url [\"zorvi://auth/callback?code=abc\"]",
                      record("[\"/usr/bin/zorvi\", \"zorvi://auth/callback\"]")}}),
    [](const ::testing::TestParamInfo<CallbackCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
