// The value a reader found, as the argument decoders and the event stream's
// record reader both word it: one description, one number layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shell/core/args.h"
#include "src/api/chunk_reader.h"

namespace {

// What the event-stream reader says of `value` where a string belongs (or,
// for a string, where a record does).
std::string chunk_reader_found(const std::string& value) {
  const bool text = value.front() == '"';
  const std::string line = text ? "{\"type\":\"x\",\"delta\":" + value + "}" : "{\"type\":" + value + "}";
  const std::string expected = text ? ", expected struct ContentDelta" : ", expected a string";
  std::string error;
  const auto chunk = zorvi::api::decode_chunk(line, error);
  EXPECT_FALSE(chunk.has_value()) << value;
  const std::string head = "invalid type: ";
  const std::size_t end = error.find(expected);
  if (error.rfind(head, 0) != 0 || end == std::string::npos) return "unexpected message: " + error;
  return error.substr(head.size(), end - head.size());
}

}  // namespace

TEST(ValueDescription, BothReadersWordNumbersAlike) {
  struct Case {
    const char* json;
    std::string found;
  };
  const Case cases[] = {
      {"1.5", "floating point `1.5`"},
      // The argument decoders once wrote "1e+05" here.
      {"100000.0", "floating point `100000.0`"},
      {"1e5", "floating point `100000.0`"},
      {"12.0", "floating point `12.0`"},
      {"0.0", "floating point `0.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"-2.5e-3", "floating point `-0.0025`"},
      {"1e-7", "floating point `0.0000001`"},
      {"1.2345678901234568e20", "floating point `123456789012345680000.0`"},
      {"1e100", "floating point `1" + std::string(100, '0') + ".0`"},
      {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
      {"1.7976931348623157e308", "floating point `17976931348623157" + std::string(292, '0') + ".0`"},
      // Past 64 bits an integer is read as a double (once a layout that
      // read past the end of its digits).
      {"88000000000000000000000000000000000000000000001557963996253062008",
       "floating point `88" + std::string(63, '0') + ".0`"},
      {"5", "integer `5`"},
      {"-7", "integer `-7`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"true", "boolean `true`"},
      {"null", "null"},
      {"\"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(shell::describe_json_value(shell::Json::parse(c.json)), c.found);
    EXPECT_EQ(chunk_reader_found(c.json), c.found);
  }
}

TEST(ValueDescription, NumbersThatJsonCannotHold) {
  EXPECT_EQ(shell::format_float(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(shell::format_float(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(shell::format_float(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(ValueDescription, EveryLayoutReadsBackAsTheSameDouble) {
  for (double v : {1.0 / 3, 2.0 / 3e10, 123.456e-12, 9007199254740993.0, 4.35e15, 1e16, 1e17, -1e-5, 1e-4}) {
    SCOPED_TRACE(v);
    const std::string text = shell::format_float(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_NE(text.find('.'), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}
