#include "src/api/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zorvi::api::utf8_encode;
using zorvi::api::utf8_lossy;
using zorvi::api::utf8_valid;

const std::string kReplacement = "\xEF\xBF\xBD";

struct LossyCase {
  const char* what;
  std::string bytes;
  // The lossy reading, with "#" standing for one U+FFFD.
  std::string lossy;
};

std::string with_replacements(const std::string& marked) {
  std::string out;
  for (char c : marked) out += c == '#' ? kReplacement : std::string(1, c);
  return out;
}

// Well-formed text reads as itself; each maximal invalid subpart (a byte that
// cannot start a sequence, or the longest start of a sequence that breaks off)
// reads as one U+FFFD.
TEST(Utf8, ValidityAndTheLossyReadingOfEachForm) {
  const LossyCase cases[] = {
      {"empty", "", ""},
      {"ASCII", "plain text", "plain text"},
      {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
      {"three bytes, Hangul", "\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},
      {"three bytes, last before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"three bytes, first after the surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
      {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a lone continuation byte", "a\x80z", "a#z"},
      {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", "####"},
      {"an overlong two-byte form", "\xC0\xAF", "##"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "###"},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", "####"},
      {"a surrogate", "\xED\xA0\x80", "###"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "####"},
      {"a three-byte start broken off by ASCII", "\xE2\x82x", "#x"},
      {"a four-byte start broken off at the end", "ok\xF0\x9F\x98", "ok#"},
      {"two broken starts in a row", "\xE2\x82\xE2\x82\xAC", "#\xE2\x82\xAC"},
  };
  for (const LossyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lossy = with_replacements(c.lossy);
    EXPECT_EQ(utf8_valid(c.bytes), lossy == c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), lossy);
  }
}

// The check reads runs of ASCII sixteen and eight bytes at a time: one bad
// byte is found at every place of such a run and after it.
TEST(Utf8, ABadByteIsFoundAtEveryPlaceOfALongRun) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string s(length, 'a');
      s[at] = '\x80';
      EXPECT_FALSE(utf8_valid(s)) << "length " << length << ", bad byte at " << at;
      s[at] = 'b';
      EXPECT_TRUE(utf8_valid(s)) << "length " << length;
    }
  }
}

// Every code point's encoding is well formed and reads back as itself, at each
// length's bounds.
TEST(Utf8, EncodingGivesTheShortestFormOfEachLength) {
  const struct {
    std::uint32_t cp;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, kReplacement},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    char out[4];
    const std::size_t n = utf8_encode(c.cp, out);
    EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
    EXPECT_TRUE(utf8_valid(std::string(out, n)));
  }
}

}  // namespace
