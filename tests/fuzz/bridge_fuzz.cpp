// libFuzzer target of the check of incoming bridge messages. The first byte
// chooses whether the input is put behind this run's key (so the fuzzer
// reaches the reading of ids, command names and arguments) or taken as it is.
// Whatever the bytes: no crash, nothing read without the key, a readable id
// answered, and an accepted call within the depth limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/bridge_message.h"
#include "shell/core/json_limits.h"

namespace {
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool keyed = data[0] & 1;
  std::string text = keyed ? kKey + "\n" + std::string(rest) : std::string(rest);
  constexpr std::size_t kDepth = 16, kBytes = 2048;
  shell::BridgeMessage m = shell::read_bridge_message(text, kKey, kBytes, kDepth);

  const bool has_key =
      text.size() > kKey.size() && text.compare(0, kKey.size(), kKey) == 0 && text[kKey.size()] == '\n';
  if (!has_key && m.kind != shell::BridgeMessage::Kind::Refused) __builtin_trap();
  if (m.kind == shell::BridgeMessage::Kind::Unreadable && m.error.empty()) __builtin_trap();
  if (m.kind == shell::BridgeMessage::Kind::Call) {
    std::string again = m.args.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
    if (shell::json_nesting_depth(again, kDepth) > kDepth) __builtin_trap();
  }
  return 0;
}
