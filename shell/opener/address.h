#pragma once
// Which addresses "plugin:shell|open" hands to the desktop: well-formed http and
// https addresses with a host, and mailto addresses. Everything else (files,
// other schemes, addresses with spaces or control characters) is refused.
#include <string_view>

namespace shell::opener {

bool is_openable_address(std::string_view address);

}  // namespace shell::opener
