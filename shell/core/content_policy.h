#pragma once
// The content-security policy our page is served with: scripts only from our
// own origin (and the embedded scripts by hash), no frames, no plug-in
// objects, and connections only to our own origin and the configured services.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// "scheme://host[:port]" of an absolute http, https, ws or wss address, lower
// case; nothing for anything else.
std::optional<std::string> origin_of(std::string_view url);

std::string content_policy(const std::vector<std::string>& script_hashes, const std::vector<std::string>& service_urls);

}  // namespace shell
