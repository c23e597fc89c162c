#pragma once
// Decoding of command arguments with the shell's argument error texts:
//   invalid args `{key}` for command `{command}`: {reason}
// A decoder throws ArgsError; the command rejects the call with its text.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/core/json.h"

namespace shell {

class ArgsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number with a fraction or an exponent as the JSON tooling's messages show
// it: the shortest digits that read back as the same double, never in
// exponent form, with ".0" when they hold no point ("1.5", "100000.0",
// "0.0000001", "-0.0"); "NaN", "inf" and "-inf" as they are.
std::string format_float(double value);

// A value as a reader met it, before any tree is built: what
// describe_value names.
struct SeenValue {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Sequence, Map } kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double number = 0;
  std::string_view text = {};
};

// What the JSON reader says it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_value(const SeenValue& value);
std::string describe_json_value(const Json& value);

// Rust-style debug quoting of a string: "a\"b\n".
std::string debug_quote(std::string_view text);

// Looks `key` up in `args` (which must be an object). Throws ArgsError with
// "command {command} missing required key {key}" when absent.
const Json& require_key(std::string_view command, const Json& args, std::string_view key);

// Typed decoders; a wrong kind throws ArgsError with
// "invalid type: {found}, expected {expected}".
std::string decode_string(std::string_view command, const Json& args, std::string_view key);
Json decode_sequence(std::string_view command, const Json& args, std::string_view key);
// As decode_sequence, but moves the value out of `args` instead of copying it.
Json take_sequence(std::string_view command, Json& args, std::string_view key);
// Optional forms: absent or null gives the fallback.
std::string decode_optional_string(std::string_view command, const Json& args, std::string_view key,
                                   std::string fallback = {});
bool decode_optional_bool(std::string_view command, const Json& args, std::string_view key, bool fallback = false);

// "invalid args `{key}` for command `{command}`: {reason}"
std::string args_error_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace shell
