#pragma once
// The desktop clipboard, implemented by each backend (clipboard.<backend>.cpp).
#include <string>

namespace shell::clipboard {

// Puts `text` on the clipboard (main thread). False, with `error` set, when
// there is no clipboard to write to.
bool write_text(const std::string& text, std::string& error);

}  // namespace shell::clipboard
