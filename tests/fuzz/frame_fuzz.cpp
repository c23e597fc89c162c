// libFuzzer target of the hand-over frame decoder. Any bytes a local peer
// sends: no crash, no read past what was received, and a decoded frame whose
// fields are valid UTF-8 without "|" or NUL. The input also runs through the
// encoder: fields without "|" and NUL come back as they were sent.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/single_instance/frame.h"

using shell::single_instance::Decoded;

namespace {
void check_field(const std::string& f) {
  if (!g_utf8_validate(f.data(), static_cast<gssize>(f.size()), nullptr)) __builtin_trap();
  if (f.find('|') != std::string::npos || f.find('\0') != std::string::npos) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view received(reinterpret_cast<const char*>(data), size);
  Decoded d = shell::single_instance::decode_frame(received);
  if (d.kind == Decoded::Kind::Handover) {
    check_field(d.cwd);
    for (const std::string& a : d.args) check_field(a);
  }

  // Round trip: the input's bytes split at 0x01 into a working directory and
  // arguments, made valid and free of the separators.
  std::vector<std::string> fields(1);
  for (char c : received) {
    if (c == '\x01') {
      fields.emplace_back();
    } else if (c != '|' && c != '\0') {
      fields.back() += c;
    }
  }
  for (std::string& f : fields) {
    gchar* valid = g_utf8_make_valid(f.data(), static_cast<gssize>(f.size()));
    f = valid;
    g_free(valid);
  }
  std::vector<std::string> args(fields.begin() + 1, fields.end());
  std::optional<std::string> frame = shell::single_instance::encode_frame(fields[0], args);
  if (!frame) return 0;
  Decoded back = shell::single_instance::decode_frame(*frame);
  if (back.kind != Decoded::Kind::Handover || back.cwd != fields[0] || back.args != args) __builtin_trap();
  // Every strict prefix of a whole frame is incomplete.
  if (shell::single_instance::decode_frame(std::string_view(*frame).substr(0, frame->size() - 1)).kind !=
      Decoded::Kind::NeedMore)
    __builtin_trap();
  return 0;
}
