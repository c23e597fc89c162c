#pragma once
// A reading position in one JSON text: blanks, literals, strings and their
// escapes, numbers, skipping a whole value, the punctuation between members
// and elements, and nesting depth. Failures are worded (and placed) the way
// the service's own JSON tooling words them: "<message> at line 1 column <n>",
// where the column counts bytes read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "src/api/json_scan.h"

namespace zorvi::api {

struct JsonNumber {
  enum Kind { Unsigned, Signed, Float } kind = Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

class JsonCursor {
 public:
  // Values nested more than `max_depth` deep (counting each open array or
  // object, whether read or skipped) fail with "recursion limit exceeded".
  JsonCursor(std::string_view text, std::size_t max_depth) : s_(text), max_depth_(max_depth) {}

  std::string_view text() const { return s_; }
  std::size_t position() const { return i_; }
  // The byte at the position, or -1 at the end.
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  void advance() { ++i_; }

  // Moves past blanks; the byte after them, or -1.
  int whitespace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  // Only blanks are left.
  bool end() {
    if (whitespace() >= 0) return peek_error("trailing characters");
    return true;
  }

  // Moves past `text` if the position starts with it.
  bool literal(std::string_view text) {
    if (s_.size() - i_ < text.size() || std::memcmp(s_.data() + i_, text.data(), text.size()) != 0) return false;
    i_ += text.size();
    return true;
  }

  // The rest of a keyword whose first letter was read ("ull" of null).
  bool ident(const char* rest);

  // After the opening quote: the string's text into `out` (which keeps its
  // buffer), or with `out` null only checked and skipped.
  bool string_body(std::string* out) {
    const char* const base = s_.data();
    const char* const last = base + s_.size();
    const char* const from = base + i_;
    const char* const to = find_special(base, from, last);
    if (to < last && *to == '"') {  // no escape: one copy
      if (out) {
        // Into the buffer the text already has (a record of the same shape
        // before it held about as much).
        const std::size_t n = static_cast<std::size_t>(to - from);
        out->resize(n);
        if (n) std::memcpy(out->data(), from, n);
      }
      i_ = static_cast<std::size_t>(to - base) + 1;
      return true;
    }
    return escaped_string_body(out, static_cast<std::size_t>(to - from));
  }

  // At the first digit (after an eaten '-' when `positive` is false).
  bool number(bool positive, JsonNumber& out);

  // A string value; anything else fails as "invalid type: …, expected a string".
  bool read_string(std::string& out);
  // The same, with null read as absent.
  bool read_optional_string(std::optional<std::string>& out);
  // At a value: reads a null and returns 1, returns 0 for anything else, -1
  // for a broken null.
  int null();

  // Any one value, read and dropped (iteratively: no recursion however deep
  // it nests, but the depth bound holds).
  bool skip_value();

  // Fails with "invalid type: <the value here, described>, expected <expected>".
  bool invalid_type(const char* expected);

  // At '[' or '{': moves past it and counts one more level, or fails at the bound.
  bool enter() {
    ++i_;
    if (depth_ >= max_depth_) return error("recursion limit exceeded");
    ++depth_;
    return true;
  }
  void leave() { --depth_; }
  std::size_t depth() const { return depth_; }

  // The colon after a member name.
  bool object_colon();
  // Next member name: 1 = read into `key` (a view into the text, or into a
  // buffer of the cursor's when it holds escapes), 0 = end of the object, -1 =
  // failure. `first` is true before the first member.
  int next_key(bool& first, std::string_view& key);
  // Next element: 1 = one follows (the position is at it), 0 = end, -1 = failure.
  int next_element(bool& first);
  // The closing bracket. When `report` is false an earlier failure stands and
  // this only moves past what it reads.
  bool end_seq(bool report);
  bool end_map(bool report);

  // Failures. `error` places it at the position, `peek_error` one byte on
  // (where the tooling reports the byte it looked at), `custom` leaves it to
  // be placed by the first fix_position() after.
  bool error(std::string message);
  bool peek_error(std::string message);
  bool custom(std::string message);
  void fix_position();
  // "<message> at line 1 column <n>" of the failure.
  std::string failure() const;

 private:
  bool escaped_string_body(std::string* out, std::size_t plain_run);
  bool escaped_string_body(TextSink* out);
  bool unicode_escape(TextSink* out);
  bool hex4(std::uint32_t& value);

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t max_depth_;
  std::size_t depth_ = 0;  // arrays and objects open around the position
  std::string key_;        // a member name that holds escapes
  std::string message_;
  bool positioned_ = false;
  std::size_t column_ = 0;
};

}  // namespace zorvi::api
