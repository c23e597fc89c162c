#include "src/api/chunk_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/core/args.h"
#include "src/api/utf8.h"

namespace zorvi::api {

namespace {

// Writes into a string sized ahead (growing it should the size fall short)
// and trims it to what was written.
struct TextSink {
  std::string& text;
  char* at;
  char* end;

  explicit TextSink(std::string& t) : text(t), at(t.data()), end(t.data() + t.size()) {}
  [[gnu::always_inline]] void put(char c) {
    if (at == end) [[unlikely]]
      grow(1);
    *at++ = c;
  }
  // `n` bytes of [data, data_end): short runs between escapes are copied
  // sixteen bytes at once where both sides have room.
  [[gnu::always_inline]] void put(const char* data, std::size_t n, const char* data_end) {
#if defined(__SSE2__)
    if (n <= 16 && end - at >= 16 && data_end - data >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
      at += n;
      return;
    }
#else
    (void)data_end;
#endif
    if (static_cast<std::size_t>(end - at) < n) grow(n);
    if (n) std::memcpy(at, data, n);
    at += n;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(at - text.data());
    text.resize(std::max(text.size() * 2, used + n));
    at = text.data() + used;
    end = text.data() + text.size();
  }
  void finish() { text.resize(static_cast<std::size_t>(at - text.data())); }
};

inline void push_utf8(std::uint32_t cp, TextSink& out) {
  char bytes[4];
  const std::size_t n = utf8_encode(cp, bytes);
  for (std::size_t k = 0; k < n; ++k) out.put(bytes[k]);
}

// The first quote, backslash or control character in [p, end), or end.
// [begin, end) is readable.
inline const char* find_special(const char* begin, const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
  auto hits = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                     _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  while (end - p >= 16) {
    if (const unsigned mask = hits(p)) return p + __builtin_ctz(mask);
    p += 16;
  }
  if (p == end) return end;
  if (end - begin >= 16) {
    // The last sixteen readable bytes, of which the first ones were seen.
    const unsigned mask = hits(end - 16) >> (16 - (end - p));
    return mask ? p + __builtin_ctz(mask) : end;
  }
#else
  (void)begin;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
    std::uint64_t hit = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
    if (hit & kHigh) break;
    p += 8;
  }
#endif
  for (; p < end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

// The closing quote of a string body that starts at `p` and holds no escape and
// no control character, or null (a backslash, a control byte or no quote).
const char* plain_string_end(const char* begin, const char* p, const char* end) {
  const char* q = find_special(begin, p, end);
  return q < end && *q == '"' ? q : nullptr;
}

// ---------------------------------------------------------------------------
// The chunk reader. It reads exactly the two record shapes and words its
// failures (and their positions) the way the service's own JSON tooling does,
// so log lines read the same on both sides.

struct Number {
  enum Kind { Unsigned, Signed, Float } kind = Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

constexpr const char* kChunkName = "struct ServerSentEventChunk";
constexpr const char* kDeltaName = "struct ContentDelta";

class ChunkReader {
 public:
  explicit ChunkReader(std::string_view text) : s_(text) {}

  // Fills `chunk` in place: texts keep their buffers.
  bool read(ServerSentEventChunk& chunk, std::string& error) {
    if (s_.size() > kMaxChunkBytes) {
      error = "value longer than " + std::to_string(kMaxChunkBytes) + " bytes at line 1 column 0";
      return false;
    }
    if (read_struct(&chunk, nullptr) && end()) return true;
    error = failure_.message + " at line 1 column " + std::to_string(failure_.column);
    return false;
  }

 private:
  struct Failure {
    std::string message;
    bool positioned = false;
    std::size_t column = 0;
  };

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  std::size_t position() const { return i_; }
  std::size_t peek_position() const { return std::min(s_.size(), i_ + 1); }

  bool error(std::string message) {
    failure_ = {std::move(message), true, position()};
    return false;
  }
  bool peek_error(std::string message) {
    failure_ = {std::move(message), true, peek_position()};
    return false;
  }
  bool custom(std::string message) {
    failure_ = {std::move(message), false, 0};
    return false;
  }
  void fix_position() {
    if (!failure_.positioned) {
      failure_.positioned = true;
      failure_.column = position();
    }
  }

  int whitespace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  bool end() {
    if (whitespace() >= 0) return peek_error("trailing characters");
    return true;
  }

  bool ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (i_ >= s_.size()) return error("EOF while parsing a value");
      char c = s_[i_++];
      if (c != *p) return error("expected ident");
    }
    return true;
  }

  // --- strings -------------------------------------------------------------

  bool hex4(std::uint32_t& value) {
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
        i_ += 4;
        return error("invalid escape");
      }
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    i_ += 4;
    return true;
  }

  // After the opening quote. `out` null: validate and skip.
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
    if (!out) return escaped_string_body(nullptr);
    // Written into the buffer the text already has, grown as needed.
    const std::size_t want = static_cast<std::size_t>(to - from) + 64;
    out->resize(std::max(want, std::min(out->capacity(), want + 1024)));
    TextSink sink(*out);
    const bool ok = escaped_string_body(&sink);
    sink.finish();
    return ok;
  }

  bool escaped_string_body(TextSink* out) {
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

  bool unicode_escape(TextSink* out) {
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

  // --- numbers -------------------------------------------------------------

  bool digits_after(bool& any) {
    any = false;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      ++i_;
      any = true;
    }
    return true;
  }

  // At the first digit (after an eaten '-').
  bool number(bool positive, Number& out) {
    std::size_t start = i_;
    if (i_ >= s_.size()) return error("EOF while parsing a value");
    char first = s_[i_++];
    std::uint64_t significand = 0;
    bool overflow = false;
    if (first == '0') {
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return peek_error("invalid number");
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        std::uint64_t d = static_cast<std::uint64_t>(s_[i_] - '0');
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
      bool any;
      digits_after(any);
      if (!any) return i_ < s_.size() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
      is_float = true;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return error("EOF while parsing a value");
      char c = s_[i_++];
      if (c < '0' || c > '9') return error("invalid number");
      bool any;
      digits_after(any);
      is_float = true;
    }
    if (is_float) {
      std::string text(s_.substr(start, i_ - start));
      double v = std::strtod(text.c_str(), nullptr);
      if (std::isinf(v)) return error("number out of range");
      out.kind = Number::Float;
      out.f = positive ? v : -v;
      return true;
    }
    if (positive) {
      out.kind = Number::Unsigned;
      out.u = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      out.kind = Number::Float;
      out.f = -static_cast<double>(significand);
    } else {
      out.kind = Number::Signed;
      out.i = significand == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(significand);
    }
    return true;
  }

  // --- values that are not of the expected type ------------------------------

  bool invalid_type(const char* expected) {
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
      Number n;
      if (!number(positive, n)) return false;
      if (n.kind == Number::Unsigned)
        seen = {.kind = Kind::Unsigned, .unsigned_integer = n.u};
      else if (n.kind == Number::Signed)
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

  // --- any value, skipped (iterative: no depth limit, no recursion) ----------

  bool ignore_value() {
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
        Number n;
        if (!number(c != '-', n)) return false;
      } else if (c == '"') {
        ++i_;
        if (!string_body(nullptr)) return false;
      } else if (c == '[' || c == '{') {
        ++i_;
        if (depth_ + stack.size() >= kMaxChunkDepth) return error("recursion limit exceeded");
        stack += static_cast<char>(c);
        opened = true;
      } else {
        return peek_error("expected value");
      }
      if (stack.empty()) return true;
      // After a value (or just after an opening bracket): a comma, or close.
      bool accept_comma = !opened;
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
          accept_comma = true;
          continue;
        }
        if (accept_comma) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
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

  // --- typed fields ----------------------------------------------------------

  bool read_string(std::string& out) {
    int c = whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    if (c != '"') return invalid_type("a string");
    ++i_;
    return string_body(&out);
  }

  // Option<String>: null reads as absent.
  bool read_optional_string(std::optional<std::string>& out) {
    if (whitespace() == 'n') {
      ++i_;
      if (!ident("ull")) return false;
      out.reset();
      return true;
    }
    if (!out) out.emplace();
    return read_string(*out);
  }

  bool read_optional_delta(std::optional<ContentDelta>& out) {
    if (whitespace() == 'n') {
      ++i_;
      if (!ident("ull")) return false;
      out.reset();
      return true;
    }
    if (!out) out.emplace();
    return read_struct(nullptr, &*out);
  }

  bool object_colon() {
    int c = whitespace();
    if (c == ':') {
      ++i_;
      return true;
    }
    return c < 0 ? peek_error("EOF while parsing an object") : peek_error("expected `:`");
  }

  // --- the two records -------------------------------------------------------

  // Exactly one of `chunk`, `delta` is set.
  bool read_struct(ServerSentEventChunk* chunk, ContentDelta* delta) {
    int c = whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    bool ok;
    if ((c == '[' || c == '{') && depth_ >= kMaxChunkDepth) {
      ++i_;
      ok = error("recursion limit exceeded");
    } else if (c == '[') {
      ++i_;
      ++depth_;
      ok = chunk ? chunk_seq(*chunk) : delta_seq(*delta);
      ok = end_seq(ok) && ok;
      --depth_;
    } else if (c == '{') {
      ++i_;
      ++depth_;
      ok = chunk ? chunk_map(*chunk) : delta_map(*delta);
      ok = end_map(ok) && ok;
      --depth_;
    } else {
      ok = invalid_type(chunk ? kChunkName : kDeltaName);
    }
    if (!ok) fix_position();
    return ok;
  }

  // The closing bracket. When `report` is false an earlier failure stands and
  // this only moves past what it reads.
  bool end_seq(bool report) {
    int c = whitespace();
    if (c == ']') {
      ++i_;
      return true;
    }
    if (!report) return false;
    if (c == ',') {
      ++i_;
      return whitespace() == ']' ? peek_error("trailing comma") : peek_error("trailing characters");
    }
    return c < 0 ? peek_error("EOF while parsing a list") : peek_error("trailing characters");
  }

  bool end_map(bool report) {
    int c = whitespace();
    if (c == '}') {
      ++i_;
      return true;
    }
    if (!report) return false;
    if (c == ',') return peek_error("trailing comma");
    return c < 0 ? peek_error("EOF while parsing an object") : peek_error("trailing characters");
  }

  // Next map key: 1 = key read into `key` (a view into the value, or into
  // `key_` when it holds escapes), 0 = end of map, -1 = failure.
  int next_key(bool& first, std::string_view& key) {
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
    if (c == '}') return peek_error("trailing comma"), -1;
    if (c < 0) return peek_error("EOF while parsing a value"), -1;
    return peek_error("key must be a string"), -1;
  }

  // Next array element: 1 = an element follows (positioned at it), 0 = end.
  int next_element(bool& first) {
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

  bool chunk_map(ServerSentEventChunk& chunk) {
    static constexpr std::string_view kFields[] = {"type",        "delta",  "function_name", "function_arguments",
                                                   "function_id", "item_id"};
    bool seen[6] = {};
    bool first = true;
    std::string_view key;
    for (;;) {
      int r = next_key(first, key);
      if (r < 0) return false;
      if (r == 0) break;
      int field = -1;
      switch (key.size()) {  // the six names differ in length
        case 4: field = 0; break;
        case 5: field = 1; break;
        case 13: field = 2; break;
        case 18: field = 3; break;
        case 11: field = 4; break;
        case 7: field = 5; break;
      }
      if (field >= 0 && key != kFields[field]) field = -1;
      if (field >= 0 && seen[field]) return custom("duplicate field `" + std::string(kFields[field]) + "`");
      if (!object_colon()) return false;
      bool ok = true;
      switch (field) {
        case 0: ok = read_string(chunk.type); break;
        case 1: ok = read_optional_delta(chunk.delta); break;
        case 2: ok = read_optional_string(chunk.function_name); break;
        case 3: ok = read_optional_string(chunk.function_arguments); break;
        case 4: ok = read_optional_string(chunk.function_id); break;
        case 5: ok = read_optional_string(chunk.item_id); break;
        default: ok = ignore_value(); break;
      }
      if (!ok) return false;
      if (field >= 0) seen[field] = true;
    }
    if (!seen[0]) return custom("missing field `type`");
    if (!seen[1]) chunk.delta.reset();
    if (!seen[2]) chunk.function_name.reset();
    if (!seen[3]) chunk.function_arguments.reset();
    if (!seen[4]) chunk.function_id.reset();
    if (!seen[5]) chunk.item_id.reset();
    return true;
  }

  bool delta_map(ContentDelta& delta) {
    bool seen[2] = {};
    bool first = true;
    std::string_view key;
    for (;;) {
      int r = next_key(first, key);
      if (r < 0) return false;
      if (r == 0) {
        if (!seen[0]) delta.type.clear();
        if (!seen[1]) delta.text.clear();
        return true;
      }
      int field = key == "type" ? 0 : key == "text" ? 1 : -1;
      if (field >= 0 && seen[field]) return custom(std::string("duplicate field `") + (field ? "text" : "type") + "`");
      if (!object_colon()) return false;
      bool ok = field == 0 ? read_string(delta.type) : field == 1 ? read_string(delta.text) : ignore_value();
      if (!ok) return false;
      if (field >= 0) seen[field] = true;
    }
  }

  bool chunk_seq(ServerSentEventChunk& chunk) {
    bool first = true;
    int r = next_element(first);
    if (r < 0) return false;
    if (r == 0) return custom(std::string("invalid length 0, expected ") + kChunkName + " with 6 elements");
    if (!read_string(chunk.type)) return false;
    std::optional<std::string>* strings[] = {&chunk.function_name, &chunk.function_arguments, &chunk.function_id,
                                             &chunk.item_id};
    for (int f = 1; f < 6; ++f) {
      r = next_element(first);
      if (r < 0) return false;
      if (r == 0) {  // values missing at the end are absent
        if (f == 1) chunk.delta.reset();
        for (int g = std::max(f, 2); g < 6; ++g) strings[g - 2]->reset();
        return true;
      }
      bool ok = f == 1 ? read_optional_delta(chunk.delta) : read_optional_string(*strings[f - 2]);
      if (!ok) return false;
    }
    return true;
  }

  bool delta_seq(ContentDelta& delta) {
    bool first = true;
    delta.type.clear();
    delta.text.clear();
    for (std::string* field : {&delta.type, &delta.text}) {
      int r = next_element(first);
      if (r < 0) return false;
      if (r == 0) return true;
      if (!read_string(*field)) return false;
    }
    return true;
  }

 public:
  // The two records the service streams text in (see decode_known_chunk),
  // matched by their literal beginnings; texts are read by the same code as
  // the full reader's, which copies escaped text piece by piece.
  bool read_known(ServerSentEventChunk& chunk) {
    static constexpr std::string_view kTextRecord = R"({"type":"markdown_delta","delta":{"type":"text","text":")";
    static constexpr std::string_view kItemRecord = R"({"type":"content_block_delta","item_id":")";
    static constexpr std::string_view kItemDelta = R"(,"delta":{"type":"text","text":")";
    // Both begin {"type":" and differ at the next byte.
    const char kind = s_.size() > 9 ? s_[9] : '\0';
    if (kind == 'm' && literal(kTextRecord)) {
      set(chunk.type, "markdown_delta");
      chunk.item_id.reset();
    } else if (kind == 'c' && literal(kItemRecord)) {
      set(chunk.type, "content_block_delta");
      if (!chunk.item_id) chunk.item_id.emplace();
      if (!string_body(&*chunk.item_id) || !literal(kItemDelta)) return false;
    } else {
      return false;
    }
    if (!chunk.delta) chunk.delta.emplace();
    set(chunk.delta->type, "text");
    if (!string_body(&chunk.delta->text) || !literal("}}") || whitespace() >= 0) return false;
    chunk.function_name.reset();
    chunk.function_arguments.reset();
    chunk.function_id.reset();
    return true;
  }

  // Any record written compactly: members of the six names only, in any
  // order, each once; strings or null, and the delta an object of "type" and
  // "text". Anything else (blanks, other names, other values) is left to the
  // full reader.
  bool read_compact(ServerSentEventChunk& chunk) {
    if (!literal("{\"")) return false;
    std::optional<std::string>* strings[] = {
        nullptr, nullptr, &chunk.function_name, &chunk.function_arguments, &chunk.function_id, &chunk.item_id};
    bool seen[6] = {};
    do {
      const int field = compact_key();
      if (field < 0 || seen[field]) return false;
      seen[field] = true;
      if (field == 0) {
        if (!literal("\"") || !string_body(&chunk.type)) return false;
      } else if (field == 1) {
        if (literal("null")) {
          chunk.delta.reset();
        } else {
          if (!chunk.delta) chunk.delta.emplace();
          if (!read_compact_delta(*chunk.delta)) return false;
        }
      } else {
        std::optional<std::string>& value = *strings[field];
        if (literal("null")) {
          value.reset();
        } else {
          if (!literal("\"")) return false;
          if (!value) value.emplace();
          if (!string_body(&*value)) return false;
        }
      }
    } while (literal(",\""));
    if (!literal("}") || !seen[0] || whitespace() >= 0) return false;
    if (!seen[1]) chunk.delta.reset();
    for (int f = 2; f < 6; ++f)
      if (!seen[f]) strings[f]->reset();
    return true;
  }

 private:
  // A member name without escapes and its colon; the field's number, or -1.
  // The six names are told apart by their first letters, then compared whole
  // with their closing quote and colon.
  int compact_key() {
    static constexpr std::string_view kKeys[] = {
        "type\":", "delta\":", "function_name\":", "function_arguments\":", "function_id\":", "item_id\":"};
    if (i_ >= s_.size()) return -1;
    int field = -1;
    switch (s_[i_]) {
      case 't': field = 0; break;
      case 'd': field = 1; break;
      case 'i': field = 5; break;
      case 'f':
        if (s_.size() - i_ > 9) {
          const char c = s_[i_ + 9];
          field = c == 'n' ? 2 : c == 'a' ? 3 : c == 'i' ? 4 : -1;
        }
        break;
      default: break;
    }
    return field >= 0 && literal(kKeys[field]) ? field : -1;
  }

  bool read_compact_delta(ContentDelta& delta) {
    if (literal("{}")) {
      delta.type.clear();
      delta.text.clear();
      return true;
    }
    if (!literal("{\"")) return false;
    bool seen[2] = {};
    do {
      int field = literal("type\":\"") ? 0 : literal("text\":\"") ? 1 : -1;
      if (field < 0 || seen[field]) return false;
      seen[field] = true;
      if (!string_body(field ? &delta.text : &delta.type)) return false;
    } while (literal(",\""));
    if (!literal("}")) return false;
    if (!seen[0]) delta.type.clear();
    if (!seen[1]) delta.text.clear();
    return true;
  }

  static void set(std::string& field, std::string_view text) {
    if (field != text) field.assign(text);
  }

  bool literal(std::string_view text) {
    if (s_.size() - i_ < text.size() || std::memcmp(s_.data() + i_, text.data(), text.size()) != 0) return false;
    i_ += text.size();
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;  // records open around the reading position
  std::string key_;        // a member name that holds escapes
  Failure failure_;
};

}  // namespace

bool decode_known_chunk(std::string_view value, ServerSentEventChunk& out) {
  if (value.size() > kMaxChunkBytes) return false;
  return ChunkReader(value).read_known(out) || ChunkReader(value).read_compact(out);
}

std::optional<ServerSentEventChunk> decode_chunk(std::string_view value, std::string& error) {
  ServerSentEventChunk chunk;
  if (!ChunkReader(value).read(chunk, error)) return std::nullopt;
  return chunk;
}

bool decode_chunk_into(std::string_view value, ServerSentEventChunk& out, std::string& error) {
  return ChunkReader(value).read(out, error);
}

}  // namespace zorvi::api
