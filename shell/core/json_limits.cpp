/*
 * Checks JSON text against limits on bytes, depth and values before it is parsed. Depth and values
 * are measured by one shared scan that skips string contents and stops once a limit is passed, so
 * no tree is built for text that exceeds them. The scan does not validate the text; that is left
 * to the parser.
 */
#include "shell/core/json_limits.h"

#include <algorithm>

namespace shell {

namespace {

// Calls `on(c)` for each character of `text` outside its strings (the quotes
// themselves included) until it returns false.
template <typename OnStructural>
void scan_outside_strings(std::string_view text, OnStructural&& on) {
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // An escaped quote must not end the string: in "a\"[" the bracket is still text.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (!on(c)) return;
  }
}

}  // namespace

std::size_t json_nesting_depth(std::string_view text, std::size_t stop_after) {
  std::size_t depth = 0, deepest = 0;
  scan_outside_strings(text, [&](char c) {
    if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      return deepest <= stop_after;
    }
    // A stray closer at depth 0 is ignored, since the unsigned counter would wrap.
    if ((c == ']' || c == '}') && depth > 0) --depth;
    return true;
  });
  return deepest;
}

std::size_t json_value_count(std::string_view text, std::size_t stop_after) {
  std::size_t count = 1;
  scan_outside_strings(text, [&](char c) {
    // {"a":[1,2]} gives 5: the initial 1, then one each for {, :, [ and the comma. An empty []
    // gives 2, so the count can exceed the real number of values.
    if (c == '[' || c == '{' || c == ',' || c == ':') ++count;
    return count <= stop_after;
  });
  return count;
}

std::optional<Json> parse_json_limited(std::string_view text, const JsonLimits& limits, std::string& error) {
  if (text.size() > limits.max_bytes) {
    error = "larger than " + std::to_string(limits.max_bytes) + " bytes";
    return std::nullopt;
  }
  if (json_nesting_depth(text, limits.max_depth) > limits.max_depth) {
    error = "nested deeper than " + std::to_string(limits.max_depth) + " levels";
    return std::nullopt;
  }
  if (json_value_count(text, limits.max_values) > limits.max_values) {
    error = "more than " + std::to_string(limits.max_values) + " values";
    return std::nullopt;
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace shell
