#pragma once
// JSON read from outside the program (the page, the release host) goes through
// here: the text is measured, its nesting depth and its values counted before
// it is parsed, so no input can make the parser or a later copy of the value
// recurse without bound or hold more than the caller allows (each value costs
// far more in memory than the few bytes that can write it).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/json.h"

namespace shell {

struct JsonLimits {
  std::size_t max_bytes = 1u << 20;
  std::size_t max_depth = 64;                     // arrays and objects, the outermost counted as 1
  std::size_t max_values = std::size_t{1} << 18;  // as json_value_count counts them
};

// The values in `text` as counted before parsing: one, and one more for each
// opening bracket or brace, comma and colon outside strings, so an object's
// member names count as values and an empty array or object twice. Stops
// early (returning more than `stop_after`) once that count is passed. Does
// not check that the text is JSON.
std::size_t json_value_count(std::string_view text, std::size_t stop_after);

// The deepest nesting of arrays and objects in `text`, counted outside
// strings. Stops early (returning more than `stop_after`) once that depth is
// passed. Does not check that the text is JSON.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_after);

// Parses `text` within `limits`; nothing (and the reason in `error`) when the
// text is too long, nested too deep, holds too many values, or is not JSON.
std::optional<Json> parse_json_limited(std::string_view text, const JsonLimits& limits, std::string& error);

}  // namespace shell
