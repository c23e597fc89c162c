/*
 * Drives `JsonCursor` directly over short texts and checks both what it reads and where it stops.
 * Each table row pairs a text with a step function; the steps share one signature, so a single
 * loop can run them and compare either the value, rendered as text, or the failure message. The
 * position is checked on success and on failure alike. Two further tests cover when a failure gets
 * its place and whether reading into a used string clears it.
 */
#include "src/api/json_cursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using zorvi::api::JsonCursor;
using zorvi::api::JsonNumber;

// One reading step over a text: what it read (as text) or its failure as the
// cursor words it, and where the cursor stopped.
struct Step {
  const char* name;
  std::string text;
  std::function<bool(JsonCursor&, std::string&)> read;
  std::string want;  // what was read, or the failure
  // Counts bytes consumed, and can be one less than the column of a failure when the offending
  // byte was seen but not taken: `[1,]` fails at column 4 with the cursor at 3, while `"a\qb"`
  // fails at column 4 and stops at 4.
  std::size_t stop;  // the position after the step
  // Rows may leave this out; the two depth rows set it to 3 and 2.
  std::size_t max_depth = 128;
};

bool string_step(JsonCursor& in, std::string& got) { return in.read_string(got); }

bool number_step(JsonCursor& in, std::string& got) {
  // The minus sign is consumed here, because `number` is told the sign and starts at the first
  // digit.
  const bool positive = in.peek() != '-';
  if (!positive) in.advance();
  JsonNumber n;
  if (!in.number(positive, n)) return false;
  // The letter shows which member was filled, so a change of kind fails even if the value is
  // equal. 18446744073709551616 no longer fits 64 bits and becomes "f", and so does -0, since an
  // integer cannot hold a negative zero. to_string prints six decimals.
  got = n.kind == JsonNumber::Unsigned ? "u " + std::to_string(n.u)
        : n.kind == JsonNumber::Signed ? "i " + std::to_string(n.i)
                                       : "f " + std::to_string(n.f);
  return true;
}

bool skip_step(JsonCursor& in, std::string& got) {
  if (!in.skip_value()) return false;
  // There is no value to show, so a skip is judged by where the cursor stops.
  got = "skipped";
  return true;
}

// The member names of one object, skipping their values.
bool keys_step(JsonCursor& in, std::string& got) {
  in.whitespace();
  if (!in.enter()) return false;
  bool first = true;
  std::string_view key;
  for (;;) {
    // Negative means failure, zero the end of the object, and a positive result that `key` holds
    // another name.
    const int r = in.next_key(first, key);
    if (r < 0) return false;
    if (r == 0) break;
    got += std::string(key) + ";";
    if (!in.object_colon() || !in.skip_value()) return false;
  }
  // Pairs with `enter` once the object is finished. The failure paths return without it, as the
  // cursor is then asked just for its message and position.
  in.leave();
  return in.end_map(true);
}

// The elements of one array of strings.
bool elements_step(JsonCursor& in, std::string& got) {
  in.whitespace();
  if (!in.enter()) return false;
  bool first = true;
  for (;;) {
    // Same convention as `next_key`: negative for failure, zero for the end of the array.
    const int r = in.next_element(first);
    if (r < 0) return false;
    if (r == 0) break;
    std::string s;
    if (!in.read_string(s)) return false;
    got += s + ";";
  }
  in.leave();
  return in.end_seq(true);
}

bool optional_step(JsonCursor& in, std::string& got) {
  // Starts filled so that reading null has to clear it; a reader that left it alone would yield
  // 'before' instead of absent.
  std::optional<std::string> value = "before";
  if (!in.read_optional_string(value)) return false;
  // The quotes keep an empty string, or one spelling "absent", distinct from a missing value.
  got = value ? "'" + *value + "'" : "absent";
  return true;
}

bool end_step(JsonCursor& in, std::string& got) {
  if (!in.end()) return false;
  got = "end";
  return true;
}

std::string failure(const std::string& message, std::size_t column) {
  return message + " at line 1 column " + std::to_string(column);
}

// The depth rows show the bound is inclusive: `[[[]]]` is skipped whole with a depth of 3, while
// with 2 it fails on the third bracket, at column 3.
TEST(JsonCursor, TableOfSteps) {
  const std::vector<Step> steps = {
      // strings and escapes
      {"plain string", R"("abc" )", string_step, "abc", 5},
      {"every short escape", R"("\"\\\/\b\f\n\r\t")", string_step, "\"\\/\b\f\n\r\t", 18},
      {"unicode escapes and a pair", R"("\u00e9\uD83D\uDE00")", string_step, "\xC3\xA9\xF0\x9F\x98\x80", 20},
      {"unfinished string", R"("abc)", string_step, failure("EOF while parsing a string", 4), 4},
      {"unknown escape", R"("a\qb")", string_step, failure("invalid escape", 4), 4},
      {"bad hex digit", R"("\u12g4")", string_step, failure("invalid escape", 7), 7},
      {"short hex escape at the end", R"("\u12)", string_step, failure("EOF while parsing a string", 5), 5},
      {"lone trailing surrogate", R"("\udc00")", string_step, failure("lone leading surrogate in hex escape", 7), 7},
      {"leading surrogate without its pair", R"("\ud83dx")", string_step, failure("unexpected end of hex escape", 8),
       8},
      {"pair with a second that is not trailing", R"("\ud83d\u0041")", string_step,
       failure("lone leading surrogate in hex escape", 13), 13},
      {"control byte", "\"a\x01\"", string_step,
       failure("control character (\\u0000-\\u001F) found while parsing a string", 3), 3},
      {"not a string", "[1]", string_step, failure("invalid type: sequence, expected a string", 0), 0},
      {"a number for a string", " 12 ", string_step, failure("invalid type: integer `12`, expected a string", 3), 3},
      {"nothing for a string", "  ", string_step, failure("EOF while parsing a value", 2), 2},
      {"null for an optional string", "null", optional_step, "absent", 4},
      {"a string for an optional string", R"("x")", optional_step, "'x'", 3},
      {"a broken null", "nul", optional_step, failure("EOF while parsing a value", 3), 3},
      {"a misspelt null", "nil", optional_step, failure("expected ident", 2), 2},
      // numbers
      {"zero", "0", number_step, "u 0", 1},
      {"largest unsigned", "18446744073709551615", number_step, "u 18446744073709551615", 20},
      {"one past it", "18446744073709551616", number_step, "f 18446744073709551616.000000", 20},
      {"smallest signed", "-9223372036854775808", number_step, "i -9223372036854775808", 20},
      {"minus zero", "-0", number_step, "f -0.000000", 2},
      {"fraction and exponent", "-1.5e2,", number_step, "f -150.000000", 6},
      {"leading zero", "01", number_step, failure("invalid number", 2), 1},
      {"no digit after the point", "1.x", number_step, failure("invalid number", 3), 2},
      {"point at the end", "1.", number_step, failure("EOF while parsing a value", 2), 2},
      {"no digit in the exponent", "1ex", number_step, failure("invalid number", 3), 3},
      {"too large", "1e400", number_step, failure("number out of range", 5), 5},
      // skipping
      {"nested value skipped", R"({"a":[1,{"b":null}],"c":"\u0041"} x)", skip_step, "skipped", 33},
      {"depth at the bound", "[[[]]]", skip_step, "skipped", 6, 3},
      {"depth past the bound", "[[[]]]", skip_step, failure("recursion limit exceeded", 3), 3, 2},
      {"comma before a close", "[1,]", skip_step, failure("expected value", 4), 3},
      {"missing comma", "[1 2]", skip_step, failure("expected `,` or `]`", 4), 3},
      {"key not a string", "{1:2}", skip_step, failure("key must be a string", 2), 1},
      {"missing colon", R"({"a" 1})", skip_step, failure("expected `:`", 6), 5},
      {"unfinished object", R"({"a":1)", skip_step, failure("EOF while parsing an object", 6), 6},
      // members and elements
      {"member names, one escaped", R"({"a":1, "b\u0063":[2],"d":{}})", keys_step, "a;bc;d;", 29},
      {"trailing comma in an object", R"({"a":1,})", keys_step, failure("trailing comma", 8), 7},
      {"members without a comma", R"({"a":1 "b":2})", keys_step, failure("expected `,` or `}`", 8), 7},
      {"elements", R"([ "x" , "y" ])", elements_step, "x;y;", 13},
      {"trailing comma in an array", R"(["x",])", elements_step, failure("trailing comma", 6), 5},
      {"unfinished array", R"(["x")", elements_step, failure("EOF while parsing a list", 4), 4},
      // the end
      {"blanks only after the value", " \t\r\n", end_step, "end", 4},
      {"more after the value", "  x", end_step, failure("trailing characters", 3), 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    JsonCursor in(step.text, step.max_depth);
    std::string got;
    if (!step.read(in, got)) {
      // Has to come before `failure`, since a message raised without a place would otherwise lack
      // the column the table expects.
      in.fix_position();
      got = in.failure();
    }
    EXPECT_EQ(got, step.want);
    EXPECT_EQ(in.position(), step.stop);
  }
}

// A failure worded without a place takes the first place fixed after it;
// one with a place keeps it.
TEST(JsonCursor, UnplacedFailuresTakeThePositionWhereTheyAreFixed) {
  // The text need not be JSON, as this test just moves the cursor and raises failures by hand.
  JsonCursor in("abcdef", 8);
  in.advance();
  // Raised at position 1 without a place. Two more steps bring the cursor to 3, where the first
  // fix puts it; the second fix, at 4, changes nothing.
  in.custom("missing field `type`");
  in.advance();
  in.advance();
  in.fix_position();
  in.advance();
  in.fix_position();
  EXPECT_EQ(in.failure(), "missing field `type` at line 1 column 3");

  JsonCursor placed("abcdef", 8);
  placed.advance();
  // Placed at once on the byte about to be read: the cursor is at 1, so the column is 2, and the
  // later step and fix leave it there.
  placed.peek_error("expected value");
  placed.advance();
  placed.fix_position();
  EXPECT_EQ(placed.failure(), "expected value at line 1 column 2");
}

// A string read into a text that held a longer one keeps only the new text,
// with and without escapes.
TEST(JsonCursor, StringsReplaceWhatTheTextHeld) {
  for (const char* value : {R"("ab")", R"("a\nb")"}) {
    SCOPED_TRACE(value);
    // Far longer than either new value, so any tail that is not cut off shows.
    std::string text(5000, 'x');
    JsonCursor in(value, 8);
    ASSERT_TRUE(in.read_string(text));
    // The raw literal holds a backslash and an n, which decode to one line feed; the search for a
    // backslash picks the matching expectation.
    EXPECT_EQ(text, std::string(value).find('\\') == std::string::npos ? "ab" : "a\nb");
  }
}

}  // namespace
