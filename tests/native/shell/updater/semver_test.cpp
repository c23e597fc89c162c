#include <gtest/gtest.h>

#include "shell/updater/semver.h"

using shell::updater::compare;
using shell::updater::parse_version;

namespace {

struct OrderCase {
  const char* lower;
  const char* higher;
};

// Each pair is strictly ordered; the chain of the first block is the order
// that semantic versioning defines for pre-releases.
const OrderCase kOrdered[] = {
    {"1.0.0-alpha", "1.0.0-alpha.1"},
    {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
    {"1.0.0-alpha.beta", "1.0.0-beta"},
    {"1.0.0-beta", "1.0.0-beta.2"},
    {"1.0.0-beta.2", "1.0.0-beta.11"},  // numeric identifiers compare as numbers
    {"1.0.0-beta.11", "1.0.0-rc.1"},
    {"1.0.0-rc.1", "1.0.0"},  // a pre-release ranks below its release
    {"0.7.1", "0.8.0"},
    {"0.7.1", "0.7.2"},
    {"0.7.1", "1.0.0"},
    {"0.7.9", "0.10.0"},  // components compare as numbers, not text
    {"0.7.1-rc.1", "0.7.1"},
    {"0.7.1", "0.8.0-alpha"},
    {"1.0.0-1", "1.0.0-a"},    // numeric below alphanumeric
    {"1.0.0-A", "1.0.0-a"},    // ASCII order
    {"0.7.1", "0.7.1+build"},  // build metadata breaks a tie
    {"0.7.1+build.1", "0.7.1+build.2"},
    {"0.7.1+2", "0.7.1+10"},
    {"0.7.1+1", "0.7.1+01"},    // equal value, more digits later
    {"0.7.1-rc.1+z", "0.7.1"},  // build metadata never lifts a pre-release
    {"18446744073709551614.0.0", "18446744073709551615.0.0"},
};

TEST(Semver, OrdersAsSemanticVersioningDefines) {
  for (const auto& c : kOrdered) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    auto a = parse_version(c.lower);
    auto b = parse_version(c.higher);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(compare(*a, *b) < 0);
    EXPECT_TRUE(compare(*b, *a) > 0);
    EXPECT_TRUE(compare(*a, *a) == 0);
  }
}

TEST(Semver, RejectsWhatIsNotASemanticVersion) {
  const char* bad[] = {"",          "1",          "1.2",    "1.2.3.4",  "01.2.3",
                       "1.02.3",    "1.2.03",     "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                       "1.2.3+",    "1.2.3+a..b", "v1.2.3", " 1.2.3",   "1.2.3 ",
                       "1.2.3-a_b", "a.b.c",      "-1.2.3", "1.2.x",    "18446744073709551616.0.0",
                       "1.2.3-é",   "1..3"};
  for (const char* text : bad) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    std::string reason;
    EXPECT_FALSE(parse_version(text, &reason).has_value());
    EXPECT_FALSE(reason.empty());
  }
}

TEST(Semver, ReadsAndWritesEveryPart) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  } cases[] = {
      {"0.8.0", 0, 8, 0, {}, {}},
      {"1.2.3-rc.1", 1, 2, 3, {"rc", "1"}, {}},
      {"1.2.3+exp.sha.5114f85", 1, 2, 3, {}, {"exp", "sha", "5114f85"}},
      {"1.2.3-alpha-1.0+001", 1, 2, 3, {"alpha-1", "0"}, {"001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_version(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

}  // namespace
