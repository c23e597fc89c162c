/*
 * Checks which scheme settings the deep-link plug-in accepts and which program arguments it turns
 * into an event. Each start-up case installs an argument list for the whole process, runs setup on
 * a fake application that notes what is emitted, and compares the notes. The arguments have to be
 * in place before setup, since that is when they are examined.
 */
#include "shell/deep_link/deep_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/core/error.h"
#include "shell/core/process_args.h"
#include "shell/plugins.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/program_context.h"

namespace dl = shell::deep_link;
using shell::Json;

namespace {

TEST(DeepLinkSettings, ReadsSchemesAndRefusesOtherShapes) {
  EXPECT_EQ(dl::schemes_from_settings(Json::parse(R"({"desktop":{"schemes":["zorvi","other"]}})")),
            (std::vector<std::string>{"zorvi", "other"}));
  // Null settings mean no schemes, whereas a wrong type at any level, or an empty scheme name, is
  // an error.
  EXPECT_TRUE(dl::schemes_from_settings(Json()).empty());
  for (const char* bad : {R"([])", R"({"desktop":[]})", R"({"desktop":{"schemes":"zorvi"}})",
                          R"({"desktop":{"schemes":[1]}})", R"({"desktop":{"schemes":[""]}})"}) {
    EXPECT_THROW(dl::schemes_from_settings(Json::parse(bad)), shell::Error) << bad;
  }
}

// The deep-link plug-in examines the program's own arguments at start-up.
struct StartupCase {
  // The first entry is the program's own path, so the one argument that may be a link is the
  // second.
  std::vector<std::string> argv;
  std::vector<std::string> emitted;
};

class DeepLinkStartup : public ::testing::TestWithParam<StartupCase> {
 protected:
  // The argument list outlives a test, so a list without any link replaces it before the next one.
  void TearDown() override {
    char* argv[] = {const_cast<char*>("native_tests")};
    shell::set_process_args(1, argv);
  }
};

TEST_P(DeepLinkStartup, EmitsOnlyALinkThatIsTheOneArgument) {
  std::vector<char*> argv;
  for (const std::string& a : GetParam().argv) argv.push_back(const_cast<char*>(a.c_str()));
  shell::set_process_args(static_cast<int>(argv.size()), argv.data());
  std::vector<std::string> seen;
  zorvi::testing::FakeApp app(testing_si::program_context("io.zorvi.app"));
  // The notes are compared right after setup() without waiting, so spawned work has to be finished
  // by then.
  app.spawn_inline = true;
  app.note = [&](std::string line) { seen.push_back(std::move(line)); };
  auto plugin = shell::plugins::deep_link();
  EXPECT_EQ(plugin->name(), "deep-link");
  plugin->setup(app, app.context().plugin_settings["deep-link"]);
  EXPECT_EQ(seen, GetParam().emitted);
}

// A link behind `--automation` is not the one argument, and `mailto:` is not a configured scheme,
// so neither emits anything.
INSTANTIATE_TEST_SUITE_P(
    Table, DeepLinkStartup,
    ::testing::Values(StartupCase{{"/bin/zorvi", "zorvi://auth/callback?code=abc"},
                                  {"emit deep-link://new-url [\"zorvi://auth/callback?code=abc\"]"}},
                      StartupCase{{"/bin/zorvi"}, {}}, StartupCase{{"/bin/zorvi", "--automation"}, {}},
                      StartupCase{{"/bin/zorvi", "--automation", "zorvi://auth/callback"}, {}},
                      StartupCase{{"/bin/zorvi", "mailto:someone@example.com"}, {}}));

TEST(DeepLinkSetup, RefusedSettingsFailTheSetup) {
  zorvi::testing::FakeApp app(testing_si::program_context("io.zorvi.app"));
  app.spawn_inline = true;
  auto plugin = shell::plugins::deep_link();
  EXPECT_THROW(plugin->setup(app, Json::parse(R"({"desktop":{"schemes":[true]}})")), shell::Error);
}

}  // namespace
