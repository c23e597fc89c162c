#include "shell/core/args.h"

#include <cmath>
#include <cstdio>

namespace shell {

std::string args_error_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // C1 control characters (U+0080 to U+009F).
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
          out += buf;
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

static std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Shortest text that reads back as the same double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quote(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "unit";
  }
  return "unit";
}

const Json& require_key(std::string_view command, const Json& args, std::string_view key) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return *it;
  }
  std::string reason = "command ";
  reason += command;
  reason += " missing required key ";
  reason += key;
  throw ArgsError(args_error_text(command, key, reason));
}

[[noreturn]] static void wrong_type(std::string_view command, std::string_view key, const Json& v,
                                    std::string_view expected) {
  std::string reason = "invalid type: " + describe_json_value(v) + ", expected ";
  reason += expected;
  throw ArgsError(args_error_text(command, key, reason));
}

std::string decode_string(std::string_view command, const Json& args, std::string_view key) {
  const Json& v = require_key(command, args, key);
  if (!v.is_string()) wrong_type(command, key, v, "a string");
  return v.get<std::string>();
}

Json decode_sequence(std::string_view command, const Json& args, std::string_view key) {
  const Json& v = require_key(command, args, key);
  if (!v.is_array()) wrong_type(command, key, v, "a sequence");
  return v;
}

Json take_sequence(std::string_view command, Json& args, std::string_view key) {
  const Json& v = require_key(command, args, key);
  if (!v.is_array()) wrong_type(command, key, v, "a sequence");
  return std::move(*args.find(key));
}

bool decode_bool(std::string_view command, const Json& args, std::string_view key) {
  const Json& v = require_key(command, args, key);
  if (!v.is_boolean()) wrong_type(command, key, v, "a boolean");
  return v.get<bool>();
}

std::string decode_optional_string(std::string_view command, const Json& args, std::string_view key,
                                   std::string fallback) {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_string()) wrong_type(command, key, *it, "a string");
  return it->get<std::string>();
}

bool decode_optional_bool(std::string_view command, const Json& args, std::string_view key, bool fallback) {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) wrong_type(command, key, *it, "a boolean");
  return it->get<bool>();
}

}  // namespace shell
