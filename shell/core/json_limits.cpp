#include "shell/core/json_limits.h"

namespace shell {

std::size_t json_nesting_depth(std::string_view text, std::size_t stop_after) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > stop_after) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

std::size_t json_value_count(std::string_view text, std::size_t stop_after) {
  std::size_t count = 1;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
      case ',':
      case ':':
        if (++count > stop_after) return count;
        break;
      default: break;
    }
  }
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
