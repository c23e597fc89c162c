#pragma once
// The check of every message the page posts over the command bridge.
//
// A message is four lines:
//
//   key    the per-run key the injected bridge script holds
//   id     the call id, decimal
//   cmd    the command name as a JSON string
//   args   the arguments as JSON
//
// The key is compared (length first, then in constant time) before anything
// else is read, so a message without it costs no parsing at all. Once the key
// and the id are read, every other fault is answered on that id, so the call
// never hangs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/json.h"

namespace shell {

inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{128} * 1024 * 1024;
inline constexpr std::size_t kMaxBridgeDepth = 256;
// Values of one message's arguments (see json_value_count): the page sends
// text in strings, so a call holds a few hundred values; this many keep the
// read of the largest message within a small multiple of its size.
inline constexpr std::size_t kMaxBridgeValues = std::size_t{1} << 18;

struct BridgeMessage {
  enum class Kind {
    Refused,     // no key, a wrong key or no readable id: nothing is answered
    Unreadable,  // keyed and with an id, but the rest cannot be read: answer `error`
    Call,        // id, command and arguments are set
  };
  Kind kind = Kind::Refused;
  std::uint64_t id = 0;
  std::string command;
  Json args;
  std::string error;
};

// True when `a` and `b` are equal; the time taken depends on their lengths only.
bool keys_equal(std::string_view a, std::string_view b) noexcept;

BridgeMessage read_bridge_message(std::string_view text, std::string_view key,
                                  std::size_t max_bytes = kMaxBridgeMessageBytes,
                                  std::size_t max_depth = kMaxBridgeDepth, std::size_t max_values = kMaxBridgeValues);

}  // namespace shell
