/*
 * Turns the JSON arguments of a command into typed values, or throws ArgsError with a text that
 * names the key, the command and the reason. Required keys go through require_key, while the
 * optional decoders do their own lookup so that absence can give the fallback. A value of the
 * wrong kind ends in wrong_type, which words it through describe_json_value and describe_value;
 * these call format_float and debug_quote for floats and strings. No state is kept between calls.
 */
#include "shell/core/args.h"

#include <charconv>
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

// Works byte by byte: quotes, backslashes, ASCII controls and the two-byte C1 controls are
// rewritten, and other bytes are copied, so UTF-8 letters come out unchanged.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that a byte such as 0xc3 does not turn negative where char is signed and pass
    // the `< 0x20` test.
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

std::string format_float(double value) {
  // NaN and the infinities have no digits or exponent for the steps below to take apart.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest digits that read back as the same double, as d.ddde±x.
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  std::size_t i = 0;
  // The sign is split off before the digits are read, so negative zero still ends as "-0.0".
  if (text[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k)
    if (text[k] != '.') digits += text[k];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // value = 0.digits × 10^point
  int exponent = 0;
  const char* at = text.data() + e + 1;
  if (*at == '+') ++at;  // from_chars takes a minus sign only
  std::from_chars(at, text.data() + text.size(), exponent);
  // Scientific form has one digit before its point, hence the 1: 1.5e+00 gives digits "15" and
  // point 1, which the last branch splits into "1.5".
  const long point = exponent + 1L;
  const long length = static_cast<long>(digits.size());
  if (digits == "0") {
    out += "0.0";
  } else if (point <= 0) {
    // 1e-07 has point -6, so six zeros go between "0." and the digit: 0.0000001.
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= length) {
    // 1e+05 has one digit and point 6, so five zeros are appended before ".0": 100000.0.
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string describe_value(const SeenValue& value) {
  using Kind = SeenValue::Kind;
  switch (value.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Integer: return "integer `" + std::to_string(value.integer) + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_integer) + "`";
    case Kind::Float: return "floating point `" + format_float(value.number) + "`";
    case Kind::String: return "string " + debug_quote(value.text);
    case Kind::Sequence: return "sequence";
    case Kind::Map: return "map";
  }
  return "unit";
}

std::string describe_json_value(const Json& value) {
  using Kind = SeenValue::Kind;
  switch (value.type()) {
    case Json::value_t::null: return describe_value({.kind = Kind::Null});
    case Json::value_t::boolean: return describe_value({.kind = Kind::Boolean, .boolean = value.get<bool>()});
    case Json::value_t::number_integer:
      return describe_value({.kind = Kind::Integer, .integer = value.get<std::int64_t>()});
    case Json::value_t::number_unsigned:
      return describe_value({.kind = Kind::Unsigned, .unsigned_integer = value.get<std::uint64_t>()});
    case Json::value_t::number_float: return describe_value({.kind = Kind::Float, .number = value.get<double>()});
    case Json::value_t::string:
      // SeenValue holds only a view; get_ref lets it point at the string inside `value`, which
      // outlives this call, without a copy.
      return describe_value({.kind = Kind::String, .text = value.get_ref<const std::string&>()});
    case Json::value_t::array: return describe_value({.kind = Kind::Sequence});
    case Json::value_t::object: return describe_value({.kind = Kind::Map});
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "unit";
  }
  return "unit";
}

// The result refers into `args`, so it is valid only while `args` lives and the entry stays in it.
// Arguments that are not an object fail just as an absent key does.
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
  // Looked up again because `v` is const, and std::move on it would copy. The key stays in `args`
  // with a moved-from value, so a sequence can be taken only once.
  return std::move(*args.find(key));
}

std::string decode_optional_string(std::string_view command, const Json& args, std::string_view key,
                                   std::string fallback) {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  // An explicit null counts as absent, but a value of another wrong kind throws instead of falling
  // back.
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
