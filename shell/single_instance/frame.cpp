/*
 * Packs a working directory and arguments into one byte string and unpacks it again. decode_frame
 * keeps no state between calls: the caller passes everything received so far, and gets the default
 * NeedMore until header and data are both complete.
 */
#include "shell/single_instance/frame.h"

#include <glib.h>
#include <unistd.h>

#include <climits>

namespace shell::single_instance {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint32_t get_u32(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  // Without the unsigned char step, a byte from 0x80 up could be sign-extended and overwrite the
  // higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::optional<std::string> encode_frame(std::string_view cwd, const std::vector<std::string>& args) {
  std::string data(cwd);
  for (const std::string& a : args) {
    data += '|';
    data += a;
  }
  data += '\0';
  // The closing NUL counts towards the limit: "/a" with the argument "x" makes 5 bytes of data and
  // a frame of 13.
  if (data.size() > kMaxData) return std::nullopt;
  std::string frame;
  frame.reserve(kHeaderSize + data.size());
  put_u32(frame, kFrameTag);
  put_u32(frame, static_cast<std::uint32_t>(data.size()));
  frame += data;
  return frame;
}

Decoded decode_frame(std::string_view received) {
  Decoded d;
  if (received.size() < kHeaderSize) return d;
  if (get_u32(received, 0) != kFrameTag) {
    d.kind = Decoded::Kind::OtherTag;
    return d;
  }
  std::uint32_t length = get_u32(received, 4);
  // Checked before completeness, so an oversized length is refused from the header alone.
  if (length > kMaxData) {
    d.kind = Decoded::Kind::TooLarge;
    return d;
  }
  if (received.size() < kHeaderSize + length) return d;
  std::string_view data = received.substr(kHeaderSize, length);
  data = data.substr(0, data.find('\0'));
  gchar* valid = g_utf8_make_valid(data.data(), static_cast<gssize>(data.size()));
  std::string text = valid;
  g_free(valid);

  d.kind = Decoded::Kind::Handover;
  std::size_t start = 0;
  bool first = true;
  // The text after the last "|" is a field too, even when empty: "/a|x|" gives the directory "/a"
  // and the arguments "x" and "".
  for (;;) {
    std::size_t bar = text.find('|', start);
    std::string field = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) {
      d.cwd = std::move(field);
      first = false;
    } else {
      d.args.push_back(std::move(field));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return d;
}

std::string current_dir_for_frame() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) && g_utf8_validate(buf, -1, nullptr)) return buf;
  return "";
}

}  // namespace shell::single_instance
