#pragma once
// One JSON type for the whole program: key order is kept as written, which the
// event records and request bodies depend on.
#include <string>

#include <nlohmann/json.hpp>

namespace shell {
using Json = nlohmann::ordered_json;
}

namespace shell {
// Compact JSON text with raw UTF-8; invalid UTF-8 in strings becomes U+FFFD
// instead of throwing.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace shell
