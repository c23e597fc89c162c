/*
 * Checks and splits one bridge message, in the order key, id, size, command, arguments. Until the
 * id is read, a fault returns the initial Refused state; after that it returns Unreadable with the
 * id and an error text, so the caller can answer it. Only a message that passes each step becomes
 * a Call.
 */
#include "shell/core/bridge_message.h"

#include <sodium.h>

#include "shell/core/json_limits.h"

namespace shell {

bool keys_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

BridgeMessage read_bridge_message(std::string_view text, std::string_view key, std::size_t max_bytes,
                                  std::size_t max_depth, std::size_t max_values) {
  BridgeMessage m;
  if (key.empty() || text.size() <= key.size() || text[key.size()] != '\n') return m;
  if (!keys_equal(text.substr(0, key.size()), key)) return m;
  text.remove_prefix(key.size() + 1);

  std::size_t end = text.find('\n');
  // The largest 64-bit id, 18446744073709551615, has 20 digits.
  if (end == std::string_view::npos || end == 0 || end > 20) return m;
  std::uint64_t id = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return m;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently: with 1844674407370955161
    // read so far, a final 5 still fits and a 6 is refused.
    if (id > (UINT64_MAX - digit) / 10) return m;
    id = id * 10 + digit;
  }
  text.remove_prefix(end + 1);
  m.id = id;
  m.kind = BridgeMessage::Kind::Unreadable;

  // The limit covers the command and argument lines only, since the key and id are already
  // removed.
  if (text.size() > max_bytes) {
    m.error = "invalid bridge message: larger than " + std::to_string(max_bytes) + " bytes";
    return m;
  }
  end = text.find('\n');
  if (end == std::string_view::npos) {
    m.error = "invalid bridge message: no arguments";
    return m;
  }
  std::string error;
  JsonLimits name_limits{end, 1, 1};
  std::optional<Json> command = parse_json_limited(text.substr(0, end), name_limits, error);
  if (!command || !command->is_string()) {
    m.error = "invalid bridge message: the command name is not a JSON string";
    return m;
  }
  std::optional<Json> args =
      parse_json_limited(text.substr(end + 1), JsonLimits{max_bytes, max_depth, max_values}, error);
  if (!args) {
    m.error = "invalid bridge message: the arguments cannot be read: " + error;
    return m;
  }
  m.command = std::move(command->get_ref<std::string&>());
  m.args = std::move(*args);
  m.kind = BridgeMessage::Kind::Call;
  return m;
}

}  // namespace shell
