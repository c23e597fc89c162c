#include "src/api/json_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zorvi::api::find_special;
using zorvi::api::plain_string_end;
using zorvi::api::TextSink;

// The first quote, backslash or byte below 0x20 by plain scanning.
std::size_t naive(const std::string& s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20) return i;
  }
  return s.size();
}

// Every length up to three blocks, every start, one byte of each kind at every
// place (and none): the block scan, its tail over the last sixteen readable
// bytes and the byte loop agree with a plain scan. Bytes that only look near
// (0x20, 0x7F, 0x80, 0xFF, '#', '[') are no hit.
TEST(JsonScan, FindSpecialAgreesWithAPlainScan) {
  const char specials[] = {'"', '\\', '\0', '\x01', '\x1F', '\n'};
  const char fillers[] = {'a', ' ', '\x7F', '\x80', '\xFF', '#', '['};
  for (std::size_t length = 0; length <= 48; ++length) {
    for (char filler : fillers) {
      for (std::size_t place = 0; place <= length; ++place) {
        for (char special : specials) {
          // A string of exactly `length` bytes on the heap, so that reading
          // past it would be seen by the address checker.
          std::string s(length, filler);
          if (place < length) s[place] = special;
          const char* begin = s.data();
          for (std::size_t from = 0; from <= length; ++from) {
            const char* got = find_special(begin, begin + from, begin + length);
            ASSERT_EQ(static_cast<std::size_t>(got - begin), naive(s, from))
                << "length " << length << " place " << place << " from " << from << " special "
                << static_cast<int>(special) << " filler " << static_cast<int>(filler);
          }
        }
      }
    }
  }
}

TEST(JsonScan, PlainStringEndIsTheClosingQuoteOfAStringWithoutEscapes) {
  struct Case {
    std::string body;  // after the opening quote
    long end;          // offset of the closing quote, or -1
  };
  const Case cases[] = {
      {"\"", 0},         {"abc\"", 3}, {"a long body that runs past sixteen bytes\" and more", 40},
      {"ab\\\"c\"", -1},  // an escape
      {"ab\tc\"", -1},    // a control byte
      {"no quote", -1},  {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const char* b = c.body.data();
    const char* q = plain_string_end(b, b, b + c.body.size());
    EXPECT_EQ(q ? q - b : -1, c.end);
  }
}

// The sink writes into the room it was given, grows when that runs out, and
// ends with exactly what was written; short runs copied sixteen at once add
// only their own length.
TEST(JsonScan, TextSinkGrowsAndTrims) {
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{100}}) {
    SCOPED_TRACE(room);
    std::string text(room, '?');
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string want;
    {
      TextSink sink(text);
      for (std::size_t n : {0, 1, 3, 16, 17, 2}) {
        sink.put(source.data(), n, source.data() + source.size());
        want.append(source, 0, n);
        sink.put('|');
        want += '|';
      }
      zorvi::api::push_utf8(0x1F600, sink);
      want += "\xF0\x9F\x98\x80";
      sink.finish();
    }
    EXPECT_EQ(text, want);
  }
}

}  // namespace
