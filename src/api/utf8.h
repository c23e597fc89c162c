#pragma once
// UTF-8 as the event stream needs it: a check of whole text, and the lossy
// decoding that turns each maximal invalid subsequence into one U+FFFD (the
// way the service's own tooling reads bytes that are not UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvi::api {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, nothing
// past U+10FFFF).
bool utf8_valid(std::string_view s);

// `s` with each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// Writes the UTF-8 form of the code point `cp` (at most U+10FFFF) to `out`,
// which has room for four bytes; returns the number of bytes written.
inline std::size_t utf8_encode(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace zorvi::api
