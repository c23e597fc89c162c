// The check of incoming bridge messages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/core/bridge_message.h"

namespace {

using shell::BridgeMessage;
using Kind = shell::BridgeMessage::Kind;

// 48 bytes long; the cases below derive keys that are one byte short, one byte long or wrong only
// in the last byte.
const std::string kKey(48, 'k');

// The outer object is a level too, so nested(256) is 257 deep and goes over the limit of 256.
std::string nested(std::size_t depth) {
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"b\":0}";
}

// An array of `n` numbers.
std::string numbers(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += i ? ",0" : "0";
  return out + "]";
}

// An array of `n` one-member objects.
std::string objects(std::size_t n) {
  // Each object has an empty member name, which keeps the text small while the number of values
  // grows.
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += i ? ",{\"\":0}" : "{\"\":0}";
  return out + "]";
}

// Joins the four parts with newlines and quotes nothing: cmd and args must already be JSON text,
// so a valid command is passed as "\"x\"" while the id is bare digits.
std::string frame(const std::string& key, const std::string& id, const std::string& cmd, const std::string& args) {
  return key + "\n" + id + "\n" + cmd + "\n" + args;
}

// The line between the two kinds is whether an id could be read. Without the right key or a valid
// decimal id there is no call to answer, so the message is Refused; once both are read, any later
// fault is Unreadable and carries that id. The id range is the full 64 bits: 18446744073709551615
// is accepted, and one more is refused.
TEST(BridgeMessage, RefusesWithoutTheKeyAndAnswersWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string text;
    Kind kind;
    std::uint64_t id;
    std::string error_has;  // for Unreadable
  } cases[] = {
      {"empty", "", Kind::Refused, 0, ""},
      {"old JSON form", "{\"key\":\"" + kKey + "\",\"id\":1,\"cmd\":\"x\",\"args\":{}}", Kind::Refused, 0, ""},
      {"key only", kKey, Kind::Refused, 0, ""},
      {"shorter key", frame(kKey.substr(0, 47), "1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"one byte of the key", frame("k", "1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"longer key", frame(kKey + "k", "1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"wrong last byte", frame(kKey.substr(0, 47) + "j", "1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"no key, deep nesting", nested(100000), Kind::Refused, 0, ""},
      {"no key, deep nesting framed", frame(std::string(48, 'x'), "1", "\"x\"", nested(100000)), Kind::Refused, 0, ""},
      {"no id", frame(kKey, "", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"id not decimal", frame(kKey, "0x1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"fractional id", frame(kKey, "1.5", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"id with exponent", frame(kKey, "1e3", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"id with a space", frame(kKey, " 1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"wrong key of the right length", frame(std::string(48, 'x'), "1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"negative id", frame(kKey, "-1", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"id past 64 bits", frame(kKey, "18446744073709551616", "\"x\"", "{}"), Kind::Refused, 0, ""},
      {"id only", kKey + "\n7", Kind::Refused, 0, ""},
      {"no arguments line", kKey + "\n7\n\"x\"", Kind::Unreadable, 7, "no arguments"},
      {"command not a string", frame(kKey, "8", "5", "{}"), Kind::Unreadable, 8, "command name"},
      {"missing cmd", frame(kKey, "14", "", "{}"), Kind::Unreadable, 14, "command name"},
      {"cmd null", frame(kKey, "15", "null", "{}"), Kind::Unreadable, 15, "command name"},
      {"command not JSON", frame(kKey, "9", "plugin:fs|exists", "{}"), Kind::Unreadable, 9, "command name"},
      {"arguments not JSON", frame(kKey, "10", "\"x\"", "{"), Kind::Unreadable, 10, "cannot be read"},
      {"lone surrogate", frame(kKey, "11", "\"x\"", "{\"t\":\"a\\ud800b\"}"), Kind::Unreadable, 11, "cannot be read"},
      {"nested 100000 deep", frame(kKey, "12", "\"x\"", nested(100000)), Kind::Unreadable, 12,
       "nested deeper than 256"},
      {"nested 257 deep", frame(kKey, "13", "\"x\"", nested(256)), Kind::Unreadable, 13, "nested deeper than 256"},
      {"a million numbers", frame(kKey, "16", "\"x\"", numbers(1000000)), Kind::Unreadable, 16, "values"},
      {"300,000 objects", frame(kKey, "17", "\"x\"", objects(300000)), Kind::Unreadable, 17, "values"},
      {"largest id", frame(kKey, "18446744073709551615", "\"x\"", "["), Kind::Unreadable, UINT64_MAX, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeMessage m = shell::read_bridge_message(c.text, kKey);
    EXPECT_EQ(m.kind, c.kind);
    // A refused message is checked for its kind alone; the id and error_has in those rows are
    // placeholders.
    if (c.kind != Kind::Unreadable) continue;
    EXPECT_EQ(m.id, c.id);
    EXPECT_NE(m.error.find("invalid bridge message: "), std::string::npos) << m.error;
    EXPECT_NE(m.error.find(c.error_has), std::string::npos) << m.error;
  }
}

TEST(BridgeMessage, ReadsACallAndCapsItsSize) {
  BridgeMessage m = shell::read_bridge_message(
      frame(kKey, "4503599627370497", "\"plugin:event|emit\"", "{\"event\":\"a\\nb\",\"payload\":" + nested(250) + "}"),
      kKey);
  ASSERT_EQ(m.kind, Kind::Call) << m.error;
  // The id does not fit in 32 bits, so a narrower integer on the way would change it.
  EXPECT_EQ(m.id, 4503599627370497u);
  EXPECT_EQ(m.command, "plugin:event|emit");
  // In the frame this is the two-character JSON escape, so it adds no line to the message and
  // becomes a real newline only when the arguments are parsed.
  EXPECT_EQ(m.args["event"], "a\nb");
  // Nesting here is 252 levels: the arguments object, the payload object and 250 arrays, just
  // under the limit.
  EXPECT_TRUE(m.args["payload"]["a"].is_array());

  // Many values, as a long list of small items, and commas and colons in
  // strings, which are no values.
  BridgeMessage many = shell::read_bridge_message(
      frame(kKey, "6", "\"x\"", "{\"a\":" + objects(50000) + ",\"t\":\"" + std::string(1000000, ',') + "\"}"), kKey);
  // The string holds 1,000,000 commas, more than the array of a million numbers refused above, so
  // counting commas without regard to strings would refuse this call.
  ASSERT_EQ(many.kind, Kind::Call) << many.error;
  EXPECT_EQ(many.args["a"].size(), 50000u);

  // The same call over a small limit: answered on its id.
  std::string args = "{\"contents\":\"" + std::string(2000, 'x') + "\"}";
  // The third argument lowers the size limit to 1000 bytes; the 2000 x's alone exceed it, yet the
  // id must still be read so that the page's call gets its error.
  BridgeMessage big = shell::read_bridge_message(frame(kKey, "5", "\"plugin:fs|write_text_file\"", args), kKey, 1000);
  EXPECT_EQ(big.kind, Kind::Unreadable);
  EXPECT_EQ(big.id, 5u);
  EXPECT_NE(big.error.find("larger than 1000 bytes"), std::string::npos) << big.error;
  // No key configured refuses everything.
  EXPECT_EQ(shell::read_bridge_message("\n1\n\"x\"\n{}", "").kind, Kind::Refused);
}

// A prefix is unequal from either side, so the shorter length must not decide how much is
// compared. Two empty keys are equal here, which is why read_bridge_message has to refuse an empty
// configured key by a rule of its own.
TEST(BridgeMessage, KeysCompareByLengthThenContent) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {{"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
               {"abc", "ab", false}, {"ab", "abc", false}, {"", "a", false}};
  for (const Case& c : cases) EXPECT_EQ(shell::keys_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
