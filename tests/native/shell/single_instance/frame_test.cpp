/*
 * Checks the hand-over frame in both directions: bytes to working directory and arguments, and
 * back. Frames are built here byte by byte, apart from the encoder under test, and go through a
 * table of decode cases as well as a comparison with the encoder's output. The table covers
 * complete, foreign, oversized and partial input, so each outcome of the decoder is pinned down
 * together with the fields it leaves empty.
 */
#include "shell/single_instance/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace si = shell::single_instance;
using Kind = si::Decoded::Kind;

namespace {

// Writes both numbers with the lowest byte first, whatever the machine's byte order: tag 1542
// (0x0606) becomes 06 06 00 00. The length need not match any data, which lets cases announce more
// than they deliver.
std::string header(std::uint32_t tag, std::uint32_t length) {
  std::string out;
  for (std::uint32_t v : {tag, length})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// A frame whose length field matches `data` exactly.
std::string frame(std::uint32_t tag, const std::string& data) {
  return header(tag, static_cast<std::uint32_t>(data.size())) + data;
}

struct DecodeCase {
  const char* name;
  std::string received;
  Kind kind;
  std::string cwd;
  std::vector<std::string> args;
};

class FrameDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecoding, Decodes) {
  const DecodeCase& c = GetParam();
  si::Decoded d = si::decode_frame(c.received);
  // A wrong kind ends the case here, since the fields mean little then. For kinds other than
  // Handover the table expects both to be empty.
  ASSERT_EQ(d.kind, c.kind);
  EXPECT_EQ(d.cwd, c.cwd);
  EXPECT_EQ(d.args, c.args);
}

// The UTF-8 form of U+FFFD, which the decoder puts in place of each invalid byte.
const std::string kFffd = "\xEF\xBF\xBD";
using namespace std::string_literals;

// The s suffix keeps the NUL inside a literal; a plain literal would be cut off at it. In
// largest_allowed, "/w|" takes 3 bytes and the NUL 1, so an argument of kMaxData - 4 bytes fills
// the data exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameDecoding,
    ::testing::Values(
        DecodeCase{"plain",
                   frame(1542, "/home/u|/usr/bin/zorvi|zorvi://auth/callback?code=abc\0"s),
                   Kind::Handover,
                   "/home/u",
                   {"/usr/bin/zorvi", "zorvi://auth/callback?code=abc"}},
        DecodeCase{"wrong_tag", frame(1543, "/home/u|/usr/bin/zorvi\0"s), Kind::OtherTag, "", {}},
        DecodeCase{"wrong_tag_header_only", header(7, 100000), Kind::OtherTag, "", {}},
        DecodeCase{"invalid_utf8_each_byte_replaced",
                   frame(1542,
                         "/w|/bin/z|a\xFF\xFE"
                         "b\xC3(\0"s),
                   Kind::Handover,
                   "/w",
                   {"/bin/z", "a" + kFffd + kFffd + "b" + kFffd + "("}},
        DecodeCase{
            "korean_text_kept", frame(1542, "/문서|/bin/z|한글\0"s), Kind::Handover, "/문서", {"/bin/z", "한글"}},
        DecodeCase{"link_with_bar_is_split",
                   frame(1542, "/w|/bin/z|zorvi://auth/callback?code=a|b\0"s),
                   Kind::Handover,
                   "/w",
                   {"/bin/z", "zorvi://auth/callback?code=a", "b"}},
        DecodeCase{"empty_cwd", frame(1542, "|/bin/z|x\0"s), Kind::Handover, "", {"/bin/z", "x"}},
        DecodeCase{"empty_arguments_kept", frame(1542, "/w|/bin/z||\0"s), Kind::Handover, "/w", {"/bin/z", "", ""}},
        DecodeCase{"cwd_only", frame(1542, "/w\0"s), Kind::Handover, "/w", {}},
        DecodeCase{"empty_data", frame(1542, ""), Kind::Handover, "", {}},
        DecodeCase{"missing_nul_reads_all", frame(1542, "/w|/bin/z|last"), Kind::Handover, "/w", {"/bin/z", "last"}},
        DecodeCase{"stops_at_first_nul", frame(1542, "/w|/bin/z\0|hidden\0"s), Kind::Handover, "/w", {"/bin/z"}},
        DecodeCase{
            "bytes_after_frame_ignored", frame(1542, "/w|/bin/z\0"s) + "|more", Kind::Handover, "/w", {"/bin/z"}},
        DecodeCase{"largest_allowed",
                   frame(1542, "/w|" + std::string(si::kMaxData - 4, 'a') + "\0"s),
                   Kind::Handover,
                   "/w",
                   {std::string(si::kMaxData - 4, 'a')}},
        DecodeCase{"oversized", header(1542, si::kMaxData + 1), Kind::TooLarge, "", {}},
        DecodeCase{"oversized_huge_length", header(1542, 0xFFFFFFFFu), Kind::TooLarge, "", {}},
        DecodeCase{"short_header", header(1542, 3).substr(0, 7), Kind::NeedMore, "", {}},
        DecodeCase{"nothing", "", Kind::NeedMore, "", {}},
        DecodeCase{"short_data", header(1542, 10) + "/w|/b", Kind::NeedMore, "", {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) { return std::string(param_info.param.name); });

TEST(FrameEncoding, RoundTripsAndEndsWithNul) {
  std::vector<std::string> args = {"/usr/bin/zorvi", "zorvi://auth/callback?code=abc", "한글"};
  auto encoded = si::encode_frame("/home/u", args);
  ASSERT_TRUE(encoded);
  // Comparing with a hand-built frame catches a mistake that encoder and decoder share, which the
  // round trip below would miss.
  EXPECT_EQ(*encoded, frame(1542, "/home/u|/usr/bin/zorvi|zorvi://auth/callback?code=abc|한글\0"s));
  si::Decoded d = si::decode_frame(*encoded);
  ASSERT_EQ(d.kind, Kind::Handover);
  EXPECT_EQ(d.cwd, "/home/u");
  EXPECT_EQ(d.args, args);
}

TEST(FrameEncoding, RefusesDataOverTheCap) {
  // cwd + "|" + arg + NUL: exactly at the cap is sent, one byte more is not.
  EXPECT_TRUE(si::encode_frame("", {std::string(si::kMaxData - 2, 'a')}));
  EXPECT_FALSE(si::encode_frame("", {std::string(si::kMaxData - 1, 'a')}));
}

}  // namespace
