#pragma once
#include <string>

namespace shell {

// The script injected into the top frame of our own pages: the page's end of
// the command bridge. `key` is this run's bridge key.
std::string bridge_script(const std::string& key);

}  // namespace shell
