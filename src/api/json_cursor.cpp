/*
 * Reads JSON from one text with a single forward index, i_, and keeps one failure message with its
 * column. For an object the caller repeats next_key, object_colon and a value until next_key gives
 * 0, then calls end_map; a list uses next_element and end_seq in the same way. A failing method
 * records its message and returns false or -1, and a later error would replace that message, so
 * callers have to stop at the first one. Strings are entered with the index just past the opening
 * quote.
 */
#include "src/api/json_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/core/args.h"

namespace zorvi::api {

// For a byte already consumed: i_ then equals that byte's column counted from 1.
bool JsonCursor::error(std::string message) {
  message_ = std::move(message);
  positioned_ = true;
  column_ = i_;
  return false;
}

// For a byte only looked at, hence one more than i_, capped at the text's length when the input
// has ended. In `{"a" 1}` the missing colon is noticed at index 5 and reported at column 6.
bool JsonCursor::peek_error(std::string message) {
  message_ = std::move(message);
  positioned_ = true;
  column_ = std::min(s_.size(), i_ + 1);
  return false;
}

// Leaves the column open, because the failure concerns the record and not a byte; fix_position
// fills it in once the caller has moved to where it should point.
bool JsonCursor::custom(std::string message) {
  message_ = std::move(message);
  positioned_ = false;
  column_ = 0;
  return false;
}

// A column that is already set stays, so enclosing records can call this again while a failure
// passes up through them.
void JsonCursor::fix_position() {
  if (!positioned_) {
    positioned_ = true;
    column_ = i_;
  }
}

std::string JsonCursor::failure() const { return message_ + " at line 1 column " + std::to_string(column_); }

// Matches the rest of a literal whose first letter the caller has consumed. `nulx` fails at column
// 4, while `nul` ends early at column 3.
bool JsonCursor::ident(const char* rest) {
  for (const char* p = rest; *p; ++p) {
    if (i_ >= s_.size()) return error("EOF while parsing a value");
    char c = s_[i_++];
    if (c != *p) return error("expected ident");
  }
  return true;
}

// --- strings ---------------------------------------------------------------

bool JsonCursor::hex4(std::uint32_t& value) {
  // Too few bytes left counts as the end of the input, even if one of them is no hex digit.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return error("EOF while parsing a string");
  }
  value = 0;
  for (int k = 0; k < 4; ++k) {
    char c = s_[i_ + static_cast<std::size_t>(k)];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else {
      // The whole group is stepped over, so the column is that of its fourth digit wherever the
      // bad one stands.
      i_ += 4;
      return error("invalid escape");
    }
    // For `00e9` the value goes 0, 0, 14, 14 * 16 + 9 = 233.
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  i_ += 4;
  return true;
}

// A string with an escape (or broken) whose first `plain_run` bytes are plain.
bool JsonCursor::escaped_string_body(std::string* out, std::size_t plain_run) {
  if (!out) return escaped_string_body(static_cast<TextSink*>(nullptr));
  // Written into the buffer the text already has, grown as needed.
  const std::size_t want = plain_run + 64;
  // resize fills the bytes it adds, so a large kept buffer is opened only up to 1024 bytes beyond
  // `want`. With plain_run 100, an empty buffer gets 164 bytes and one with capacity 5000 gets
  // 1188.
  out->resize(std::max(want, std::min(out->capacity(), want + 1024)));
  TextSink sink(*out);
  const bool ok = escaped_string_body(&sink);
  sink.finish();
  return ok;
}

// Alternates between copying a plain run and handling the byte that stopped it: the closing quote,
// a backslash or a control byte. A null `out` checks the string without storing it.
bool JsonCursor::escaped_string_body(TextSink* out) {
  const char* const base = s_.data();
  const char* const last = base + s_.size();
  for (;;) {
    const char* from = base + i_;
    const char* to = find_special(base, from, last);
    i_ = static_cast<std::size_t>(to - base);
    if (out) out->put(from, static_cast<std::size_t>(to - from), last);
    if (to == last) return error("EOF while parsing a string");
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c != '\\') {
      ++i_;
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++i_;
    if (i_ >= s_.size()) return error("EOF while parsing a string");
    char e = s_[i_++];
    switch (e) {
      case '"':
        if (out) out->put('"');
        break;
      case '\\':
        if (out) out->put('\\');
        break;
      case '/':
        if (out) out->put('/');
        break;
      case 'b':
        if (out) out->put('\b');
        break;
      case 'f':
        if (out) out->put('\f');
        break;
      case 'n':
        if (out) out->put('\n');
        break;
      case 'r':
        if (out) out->put('\r');
        break;
      case 't':
        if (out) out->put('\t');
        break;
      case 'u':
        if (!unicode_escape(out)) return false;
        break;
      default: return error("invalid escape");
    }
  }
}

bool JsonCursor::unicode_escape(TextSink* out) {
  std::uint32_t n = 0;
  if (!hex4(n)) return false;
  if (!out) return true;  // skipping validates the digits only
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(n, *out);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (i_ >= s_.size()) return error("EOF while parsing a string");
    if (s_[i_] != expected) {
      ++i_;
      return error("unexpected end of hex escape");
    }
    ++i_;
  }
  std::uint32_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  push_utf8(((n - 0xD800) << 10 | (n2 - 0xDC00)) + 0x10000, *out);
  return true;
}

// --- numbers ---------------------------------------------------------------

bool JsonCursor::number(bool positive, JsonNumber& out) {
  auto digits = [this] {
    bool any = false;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      ++i_;
      any = true;
    }
    return any;
  };
  std::size_t start = i_;
  if (i_ >= s_.size()) return error("EOF while parsing a value");
  char first = s_[i_++];
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    // A leading zero must stand alone, so `01` fails at column 2.
    if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      std::uint64_t d = static_cast<std::uint64_t>(s_[i_] - '0');
      // Tests before multiplying, so the sum cannot wrap. 18446744073709551615 just fits: before
      // its last digit the significand equals the bound 1844674407370955161. With a final 6 the
      // bound drops by one and overflow is set. The remaining digits are still consumed, and the
      // number is read again as a double.
      if (!overflow && significand > (UINT64_MAX - d) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + d;
      ++i_;
    }
  } else {
    return error("invalid number");
  }
  bool is_float = overflow;
  if (i_ < s_.size() && s_[i_] == '.') {
    ++i_;
    if (!digits()) return i_ < s_.size() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
    is_float = true;
  }
  if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
    ++i_;
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= s_.size()) return error("EOF while parsing a value");
    char c = s_[i_++];
    if (c < '0' || c > '9') return error("invalid number");
    digits();
    is_float = true;
  }
  if (is_float) {
    // strtod needs a terminating NUL, which the view does not promise. The copy starts after the
    // sign, so the sign is applied below.
    std::string text(s_.substr(start, i_ - start));
    double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return error("number out of range");
    out.kind = JsonNumber::Float;
    out.f = positive ? v : -v;
    return true;
  }
  if (positive) {
    out.kind = JsonNumber::Unsigned;
    out.u = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    out.kind = JsonNumber::Float;
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = JsonNumber::Signed;
    // 2^63 itself has no positive int64 counterpart to negate, so it is mapped directly.
    out.i = significand == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(significand);
  }
  return true;
}

// --- values ----------------------------------------------------------------

bool JsonCursor::read_string(std::string& out) {
  int c = whitespace();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c != '"') return invalid_type("a string");
  ++i_;
  return string_body(&out);
}

// Returns 1 for a consumed null, 0 for any other value or the end of input, with only blanks
// skipped, and -1 for a word that starts with n but is not null.
int JsonCursor::null() {
  if (whitespace() != 'n') return 0;
  ++i_;
  return ident("ull") ? 1 : -1;
}

bool JsonCursor::read_optional_string(std::optional<std::string>& out) {
  if (const int n = null()) {
    if (n > 0) out.reset();
    return n > 0;
  }
  if (!out) out.emplace();
  return read_string(*out);
}

// Always returns false. Expects blanks to be skipped already. A scalar is read to its end first,
// so a malformed one reports its own grammar error, and the column falls on its last byte: 9 for
// the 5 in `{"type":5}`. Lists and objects are named without being entered.
bool JsonCursor::invalid_type(const char* expected) {
  using Kind = shell::SeenValue::Kind;
  shell::SeenValue seen;
  std::string text;
  int c = peek();
  if (c == 'n') {
    ++i_;
    if (!ident("ull")) return false;
    seen.kind = Kind::Null;
  } else if (c == 't') {
    ++i_;
    if (!ident("rue")) return false;
    seen = {.kind = Kind::Boolean, .boolean = true};
  } else if (c == 'f') {
    ++i_;
    if (!ident("alse")) return false;
    seen = {.kind = Kind::Boolean, .boolean = false};
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    bool positive = c != '-';
    if (!positive) ++i_;
    JsonNumber n;
    if (!number(positive, n)) return false;
    if (n.kind == JsonNumber::Unsigned)
      seen = {.kind = Kind::Unsigned, .unsigned_integer = n.u};
    else if (n.kind == JsonNumber::Signed)
      seen = {.kind = Kind::Integer, .integer = n.i};
    else
      seen = {.kind = Kind::Float, .number = n.f};
  } else if (c == '"') {
    ++i_;
    if (!string_body(&text)) return false;
    seen = {.kind = Kind::String, .text = text};
  } else if (c == '[') {
    seen.kind = Kind::Sequence;
  } else if (c == '{') {
    seen.kind = Kind::Map;
  } else {
    return peek_error("expected value");
  }
  custom("invalid type: " + shell::describe_value(seen) + ", expected " + expected);
  fix_position();
  return false;
}

// Checks and passes over one value of any kind. Open brackets are kept in `stack` instead of
// recursing, so deep nesting does not consume call stack. Member names are checked as strings, but
// repeats are not noticed.
bool JsonCursor::skip_value() {
  std::string stack;
  for (;;) {
    int c = whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    bool opened = false;
    if (c == 'n') {
      ++i_;
      if (!ident("ull")) return false;
    } else if (c == 't') {
      ++i_;
      if (!ident("rue")) return false;
    } else if (c == 'f') {
      ++i_;
      if (!ident("alse")) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') ++i_;
      JsonNumber n;
      // The result is dropped, yet the range check still applies: `1e999` fails here too.
      if (!number(c != '-', n)) return false;
    } else if (c == '"') {
      ++i_;
      if (!string_body(nullptr)) return false;
    } else if (c == '[' || c == '{') {
      ++i_;
      // Brackets opened here count on top of depth_. With a limit of 128 and depth_ at 1, 127
      // nested openings pass and the next one fails.
      if (depth_ + stack.size() >= max_depth_) return error("recursion limit exceeded");
      stack += static_cast<char>(c);
      opened = true;
    } else {
      return peek_error("expected value");
    }
    if (stack.empty()) return true;
    // After a value (or just after an opening bracket): a comma, or close.
    bool accept_comma = !opened;
    // Closes as many containers as end at this point. In `[1,[2]]` both brackets after the 2 are
    // popped here without returning to the outer loop, which resumes only when another member or
    // element is due.
    for (;;) {
      char frame = stack.back();
      int d = whitespace();
      if (d < 0) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (d == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++i_;
        stack.pop_back();
        if (stack.empty()) return true;
        // The container just closed is itself a value of its parent, so a comma may follow it.
        accept_comma = true;
        continue;
      }
      if (accept_comma) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // Within an object the name and colon are consumed here, so the outer loop always starts at a
    // value.
    if (stack.back() == '{') {
      int d = whitespace();
      if (d < 0) return peek_error("EOF while parsing an object");
      if (d != '"') return peek_error("key must be a string");
      ++i_;
      if (!string_body(nullptr)) return false;
      d = whitespace();
      if (d < 0) return peek_error("EOF while parsing an object");
      if (d != ':') return peek_error("expected `:`");
      ++i_;
    }
  }
}

// --- punctuation -----------------------------------------------------------

bool JsonCursor::object_colon() {
  int c = whitespace();
  if (c == ':') {
    ++i_;
    return true;
  }
  return c < 0 ? peek_error("EOF while parsing an object") : peek_error("expected `:`");
}

// `report` is false when the contents have already failed: the bracket is still consumed if it
// comes next, but the recorded message must not be replaced.
bool JsonCursor::end_seq(bool report) {
  int c = whitespace();
  if (c == ']') {
    ++i_;
    return true;
  }
  if (!report) return false;
  if (c == ',') {
    // Reached when the caller took all the elements it wants and more follow. In a two-element
    // delta, `["a","b",]` is a trailing comma and `["a","b","c"]` trailing characters.
    ++i_;
    return whitespace() == ']' ? peek_error("trailing comma") : peek_error("trailing characters");
  }
  return c < 0 ? peek_error("EOF while parsing a list") : peek_error("trailing characters");
}

bool JsonCursor::end_map(bool report) {
  int c = whitespace();
  if (c == '}') {
    ++i_;
    return true;
  }
  if (!report) return false;
  if (c == ',') return peek_error("trailing comma");
  return c < 0 ? peek_error("EOF while parsing an object") : peek_error("trailing characters");
}

// Gives 1 with a name, 0 at the closing brace, which is left for end_map, or -1 on failure.
// `first` must start true for each object; it is what rejects a leading comma and demands one
// between members.
int JsonCursor::next_key(bool& first, std::string_view& key) {
  int c = whitespace();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    ++i_;
    c = whitespace();
  } else if (c < 0) {
    return peek_error("EOF while parsing an object"), -1;
  } else if (!first) {
    return peek_error("expected `,` or `}`"), -1;
  } else {
    first = false;
  }
  if (c == '"') {
    ++i_;
    // A name without escapes is a view into the input. Otherwise it is decoded into key_, and that
    // view holds only until the next such name.
    if (const char* q = plain_string_end(s_.data(), s_.data() + i_, s_.data() + s_.size())) {
      std::size_t n = static_cast<std::size_t>(q - (s_.data() + i_));
      key = s_.substr(i_, n);
      i_ += n + 1;
      return 1;
    }
    if (!string_body(&key_)) return -1;
    key = key_;
    return 1;
  }
  // Only reachable after a comma, since a brace in first place returned 0 above.
  if (c == '}') return peek_error("trailing comma"), -1;
  if (c < 0) return peek_error("EOF while parsing a value"), -1;
  return peek_error("key must be a string"), -1;
}

// Works as next_key does for lists: 1 leaves the index on the element's first byte, and 0 leaves
// the bracket for end_seq.
int JsonCursor::next_element(bool& first) {
  int c = whitespace();
  if (c == ']') return 0;
  if (c == ',' && !first) {
    ++i_;
    c = whitespace();
  } else if (c < 0) {
    return peek_error("EOF while parsing a list"), -1;
  } else if (!first) {
    return peek_error("expected `,` or `]`"), -1;
  } else {
    first = false;
  }
  if (c == ']') return peek_error("trailing comma"), -1;
  if (c < 0) return peek_error("EOF while parsing a value"), -1;
  return 1;
}

}  // namespace zorvi::api
