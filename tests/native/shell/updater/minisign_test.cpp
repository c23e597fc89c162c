#include <gtest/gtest.h>

#include "shell/core/error.h"
#include "shell/updater/minisign.h"
#include "tests/native/shell/updater/support.h"

using namespace updater_test;
using shell::updater::decode_public_key;
using shell::updater::verify_signature;

namespace {

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& sig, std::size_t index, const std::string& line) {
  // Rebuilds the text with a newline after each line. An index past the last line makes at()
  // throw, so a wrong test cannot pass by changing nothing.
  std::vector<std::string> lines;
  std::stringstream in(sig);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string line_of(const std::string& sig, std::size_t index) {
  std::stringstream in(sig);
  std::string l;
  for (std::size_t i = 0; i <= index; ++i) std::getline(in, l);
  return l;
}

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = std::make_unique<MinisignKey>(dir_.path(), "release");
    other_ = std::make_unique<MinisignKey>(dir_.path(), "other");
    // The literal is split after \x7f because a hex escape takes in following hex digits, and the
    // E of "ELF" is one. The length 18 is that byte plus the 17 characters of the second part.
    content_ = std::string(
                   "\x7f"
                   "ELF update bytes\n",
                   18) +
               std::string(3000, 'x');
    write_file(dir_ / "update.bin", content_);
    prehashed_ = key_->sign_file(dir_ / "update.bin", false, "timestamp:1700000000\tfile:zorvi");
    legacy_ = key_->sign_file(dir_ / "update.bin", true, "timestamp:1700000000\tfile:zorvi");
  }

  TempDir dir_;
  std::unique_ptr<MinisignKey> key_, other_;
  std::string content_, prehashed_, legacy_;
};

TEST_F(MinisignTest, ValidSignaturesOfBothKindsVerify) {
  auto key = decode_public_key(key_->pubkey_setting());
  // Base64 turns the first 12 bits into two characters: "ED" is 0x45 0x44 and gives R and U, "Ed"
  // is 0x45 0x64 and gives R and W. This makes sure that the two signatures really are of
  // different kinds.
  ASSERT_EQ(line_of(prehashed_, 1).substr(0, 2), "RU");  // "ED": pre-hashed
  ASSERT_EQ(line_of(legacy_, 1).substr(0, 2), "RW");     // "Ed": legacy
  for (const std::string* sig : {&prehashed_, &legacy_}) {
    EXPECT_EQ(verify_signature(bytes_of(content_), base64(*sig), key), "timestamp:1700000000\tfile:zorvi");
  }
}

TEST_F(MinisignTest, EveryAlteredInputIsRefused) {
  auto key = decode_public_key(key_->pubkey_setting());
  auto other_key = decode_public_key(other_->pubkey_setting());
  std::string flipped = content_;
  flipped[100] ^= 0x01;
  std::string other_sig = other_->sign_file(dir_ / "update.bin");

  // `key` is the key to verify with, and `reason` may stand anywhere in the error text.
  struct Case {
    const char* name;
    std::string data;
    std::string signature_b64;
    const shell::updater::PublicKey* key;
    const char* reason;
  };
  std::string tc_edit = with_line(prehashed_, 2, "trusted comment: timestamp:1700000000\tfile:zorvi-evil");
  std::string tc_edit_legacy = with_line(legacy_, 2, "trusted comment: timestamp:1800000000\tfile:zorvi");
  std::string sig_line = line_of(prehashed_, 1);
  // Dropping 8 characters, two whole base64 groups, leaves text that still decodes, to 69 bytes
  // instead of 74. The length check has to refuse it, not the decoder.
  std::string truncated_line = with_line(prehashed_, 1, sig_line.substr(0, sig_line.size() - 8));
  std::string truncated_file = prehashed_.substr(0, prehashed_.find("trusted comment:"));
  // The key id of the other key put into a signature of the release key.
  std::string swapped_id = prehashed_;
  {
    std::string raw = shell::updater::decode_base64(sig_line, "x");
    // The 8-byte key id follows the two algorithm bytes. With the id replaced, the comparison of
    // ids passes for the other key and the signature itself must fail, hence "does not match" and
    // not "different key".
    std::memcpy(raw.data() + 2, other_key.key_id.data(), 8);
    swapped_id = with_line(prehashed_, 1, base64(raw));
  }
  // A legacy signature relabelled as pre-hashed.
  std::string relabelled;
  {
    std::string raw = shell::updater::decode_base64(line_of(legacy_, 1), "x");
    // "Ed" becomes "ED", so a signature over the content itself is checked as one over its hash
    // and must fail.
    raw[1] = 'D';
    relabelled = with_line(legacy_, 1, base64(raw));
  }

  // The cut at 150 characters leaves 37 groups of four and two over, which is why it counts as a
  // base64 error.
  const Case cases[] = {
      {"signed by another key", content_, base64(other_sig), &key, "different key"},
      {"verified with another key", content_, base64(prehashed_), &other_key, "different key"},
      {"one flipped byte, pre-hashed", flipped, base64(prehashed_), &key, "does not match"},
      {"one flipped byte, legacy", flipped, base64(legacy_), &key, "does not match"},
      {"one byte appended", content_ + "!", base64(prehashed_), &key, "does not match"},
      {"edited trusted comment", content_, base64(tc_edit), &key, "trusted comment"},
      {"edited trusted comment, legacy", content_, base64(tc_edit_legacy), &key, "trusted comment"},
      {"truncated signature line", content_, base64(truncated_line), &key, "signature"},
      {"signature file cut before the trusted comment", content_, base64(truncated_file), &key, "not a minisign"},
      {"base64 text cut short", content_, base64(prehashed_).substr(0, 150), &key, "base64"},
      {"signature text not base64", content_, "not base64 at all!", &key, "base64"},
      {"empty signature", content_, "", &key, "base64"},
      {"key id swapped to the verifying key", content_, base64(swapped_id), &other_key, "does not match"},
      {"legacy signature relabelled pre-hashed", content_, base64(relabelled), &key, "does not match"},
      {"raw signature file, not base64 of it", content_, prehashed_, &key, "base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      verify_signature(bytes_of(c.data), c.signature_b64, *c.key);
      ADD_FAILURE() << "verified";
    } catch (const shell::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(MinisignTest, PublicKeyMustBeBase64OfAMinisignKeyFile) {
  std::string pub_file = read_file(dir_ / "release.pub");
  std::string key_line = line_of(pub_file, 1);
  // The key line alone (without its comment line) is still a key file.
  EXPECT_NO_THROW(decode_public_key(base64(key_line + "\n")));
  // The last entry decodes to 42 bytes, the length of a real key (2 for the algorithm, 8 for the
  // id, 32 for the key), so its algorithm "Ex" is what must be refused. The one before it is four
  // characters short.
  const std::string bad[] = {
      "",
      pub_file,  // not base64 of the file
      base64("untrusted comment: no key here\n"),
      base64("untrusted comment: x\n" + key_line.substr(0, key_line.size() - 4) + "\n"),
      base64("untrusted comment: x\n" + base64("Ex" + std::string(40, 'k')) + "\n"),
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(decode_public_key(text), shell::Error);
  }
}

}  // namespace
