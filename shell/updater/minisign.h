#pragma once
// Verification of minisign signatures with libsodium.
//
// The public key and the signature arrive as base64 of the complete minisign
// files: the key file ("untrusted comment: ..." then the key line) and the
// signature file (untrusted comment, signature line, "trusted comment: ...",
// global signature line). Both signature kinds are accepted: "ED" signs the
// BLAKE2b-512 hash of the file, "Ed" (legacy) the file itself. The global
// signature covers the signature bytes followed by the trusted comment.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Throws shell::Error when the text is not a base64 minisign public key file.
PublicKey decode_public_key(std::string_view base64_file);

// Throws shell::Error unless `signature_base64` is a valid signature of
// `data` made with the secret key of `key`. Returns the trusted comment.
std::string verify_signature(std::span<const std::uint8_t> data, std::string_view signature_base64,
                             const PublicKey& key);

// Decodes standard base64 (padding required, no whitespace but trailing line
// ends); throws shell::Error with `what` named.
std::string decode_base64(std::string_view text, std::string_view what);

}  // namespace shell::updater
