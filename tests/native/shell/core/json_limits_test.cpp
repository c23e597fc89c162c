// The limited JSON reader: nesting counted outside strings, and the bounds.
#include "shell/core/json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The object around the arrays adds one level, so a depth of 63 yields 64 levels and 65 yields 66.
std::string nested_document(std::size_t depth) {
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"b\":0}";
}

TEST(JsonLimits, CountsNestingOutsideStringsOnly) {
  struct Case {
    std::string text;
    // Deepest level reached, not the balance at the end. Unmatched closing brackets do not take
    // the count below zero, so "]]][" still gives 1.
    std::size_t depth;
  } cases[] = {
      {"1", 0},
      {"[]", 1},
      {"[[],[[]]]", 3},
      {"{\"a\":{\"b\":[1]}}", 3},
      {"\"[[[[\"", 0},
      {"[\"\\\"[[[\"]", 1},    // an escaped quote does not end the string
      {"[\"\\\\\",[[]]]", 3},  // an escaped backslash does
      {"]]][", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::json_nesting_depth(c.text, 100), c.depth) << c.text;

  std::string error;
  // 65 arrays in an object make 66 levels, over the bound of 64, while the 63 further down make
  // exactly 64 and pass: the bound itself is allowed.
  EXPECT_FALSE(shell::parse_json_limited(nested_document(65), shell::JsonLimits{1u << 20, 64}, error));
  EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;
  EXPECT_TRUE(shell::parse_json_limited(nested_document(63), shell::JsonLimits{1u << 20, 64}, error)) << error;
  // Seven bytes against a bound of six, with nesting far below 64, so only the size can be
  // refused.
  EXPECT_FALSE(shell::parse_json_limited("[1,2,3]", shell::JsonLimits{6, 64}, error));
  EXPECT_NE(error.find("larger than 6 bytes"), std::string::npos) << error;
  EXPECT_FALSE(shell::parse_json_limited("[1,", shell::JsonLimits{}, error));
  EXPECT_NE(error.find("parse error"), std::string::npos) << error;
}

}  // namespace
