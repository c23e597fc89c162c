/*
 * Decodes minisign key and signature text and checks a block of data against it with libsodium.
 * Both inputs are base64 twice over: the outer layer holds a small text file, and lines inside it
 * are base64 again, so decode_base64 runs first on the whole and then on single lines. A key must
 * go through decode_public_key before verify_signature can use it. Every failure leaves as a
 * thrown Error, so a normal return means that both signatures matched.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "shell/core/error.h"

namespace shell::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init may be called repeatedly: it returns 1 when the library is already set up, and only
// a negative result is a failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw Error("failed to initialise the signature library");
}

// Accepts LF and CRLF. A final line end adds no empty line, while an empty line in the middle is
// kept, so line positions stay meaningful to verify_signature.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

std::string decode_base64(std::string_view text, std::string_view what) {
  ensure_sodium();
  std::string input = trim(text);
  // Four characters give three bytes; the extra 3 covers an incomplete last group. Eight
  // characters get 9 bytes of room and need at most 6.
  std::vector<unsigned char> out(input.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the comparison with the end of the input is what refuses trailing text.
  if (input.empty() ||
      sodium_base642bin(out.data(), out.size(), input.data(), input.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != input.data() + input.size())
    throw Error("failed to decode base64 " + std::string(what));
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

PublicKey decode_public_key(std::string_view base64_file) {
  std::string file = decode_base64(base64_file, "public key");
  auto lines = split_lines(file);
  // The key line is the first line that is not the untrusted comment.
  std::string key_line;
  for (const auto& line : lines) {
    if (line.rfind(kUntrusted, 0) == 0 || trim(line).empty()) continue;
    key_line = trim(line);
    break;
  }
  if (key_line.empty()) throw Error("invalid public key: no key line");
  std::string raw = decode_base64(key_line, "public key line");
  // The 42 bytes are the algorithm mark (2), the key id (8) and the Ed25519 key (32), hence the
  // offsets 2 and 10 below.
  if (raw.size() != 2 + 8 + 32 || raw.compare(0, 2, "Ed") != 0)
    throw Error("invalid public key: not a minisign Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

std::string verify_signature(std::span<const std::uint8_t> data, std::string_view signature_base64,
                             const PublicKey& key) {
  ensure_sodium();
  std::string file = decode_base64(signature_base64, "signature");
  auto lines = split_lines(file);
  if (lines.size() < 4 || lines[0].rfind(kUntrusted, 0) != 0 || lines[2].rfind(kTrusted, 0) != 0)
    throw Error("invalid signature: not a minisign signature file");
  // Blank lines may follow the fourth line; other text is refused because neither signature would
  // cover it.
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!trim(lines[i]).empty()) throw Error("invalid signature: unexpected data after the global signature");
  }

  std::string sig = decode_base64(lines[1], "signature line");
  if (sig.size() != 2 + 8 + crypto_sign_BYTES) throw Error("invalid signature: wrong length of the signature line");
  std::string algorithm = sig.substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") throw Error("invalid signature: unsupported signature algorithm");
  // Comparing key ids first gives a mismatched key its own message instead of a general
  // verification failure.
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0)
    throw Error("the signature was made with a different key than the update public key");
  // Points into `sig`, which must stay alive and unchanged until the global signature has been
  // checked.
  const auto* signature = reinterpret_cast<const unsigned char*>(sig.data() + 10);

  bool ok;
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data()) == 0;
  } else {
    ok = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data()) == 0;
  }
  if (!ok) throw Error("signature verification failed: the file does not match its signature");

  std::string trusted = lines[2].substr(kTrusted.size());
  std::string global = decode_base64(lines[3], "global signature");
  if (global.size() != crypto_sign_BYTES) throw Error("invalid signature: wrong length of the global signature");
  // The 64 bare signature bytes go first, without algorithm mark or key id, then the comment
  // without its "trusted comment: " prefix; another order or extra bytes would make the check
  // fail.
  std::vector<unsigned char> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()), signed_part.data(),
                                  signed_part.size(), key.key.data()) != 0)
    throw Error("signature verification failed: the trusted comment does not match its signature");
  return trusted;
}

}  // namespace shell::updater
