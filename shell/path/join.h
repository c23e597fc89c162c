#pragma once
// The platform's path join as the interface relies on it: every part gets a
// separator unless it already ends in one, then the whole is read component
// by component — a leading root stays, "." is dropped, ".." removes the last
// component taken (never the root), repeated separators collapse. No trailing
// separator except for a bare root; an empty result is ".". A later part that
// starts with "/" does not restart the path.
#include <string>
#include <vector>

namespace shell::path {

std::string join(const std::vector<std::string>& parts);

}  // namespace shell::path
