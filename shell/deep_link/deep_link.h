#pragma once
// Deep links: URLs of the configured schemes among a launch's arguments. The
// deep-link plug-in examines the program's own arguments at start-up; the
// program's second-instance callback examines the arguments a second launch
// hands over, by the same rule.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/json.h"

namespace shell::deep_link {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

// The schemes of the plug-in's settings {"desktop": {"schemes": [...]}}.
// Null settings give no schemes; any other shape throws shell::Error.
std::vector<std::string> schemes_from_settings(const Json& settings);

// The schemes configured in the application context (none when the context
// carries no deep-link settings or they are malformed).
std::vector<std::string> configured_schemes(const Json& plugin_settings);

// The rule: skip the program path; exactly one further argument must exist,
// parse as an absolute URL, and have a (lower-cased) scheme equal to one of
// `schemes`. Returns the link in its serialised form (scheme in lower case).
std::optional<std::string> examine(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// Parses `text` as an absolute URL of one of `schemes`; the serialised form.
std::optional<std::string> parse_link(std::string_view text, const std::vector<std::string>& schemes);

}  // namespace shell::deep_link
