#pragma once
// The byte-level helpers under the stream's JSON reader: finding the end of a
// run of plain string bytes, and writing decoded text into a buffer sized
// ahead.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/api/utf8.h"

namespace zorvi::api {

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
inline const char* plain_string_end(const char* begin, const char* p, const char* end) {
  const char* q = find_special(begin, p, end);
  return q < end && *q == '"' ? q : nullptr;
}

}  // namespace zorvi::api
