#include <glib.h>

#include "shell/core/app_handle.h"

namespace shell {

// The empty name passes: it holds no character that breaks the rule.
bool is_valid_event_name(std::string_view name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  const char* p = name.data();
  const char* end = p + name.size();
  while (p < end) {
    gunichar c = g_utf8_get_char(p);
    if (c == '-' || c == '/' || c == ':' || c == '_') {
    } else if (!g_unichar_isalnum(c)) {
      switch (g_unichar_type(c)) {
        // Alphabetic marks and letter-like numbers count as alphanumeric too.
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
        case G_UNICODE_SPACING_MARK:
          break;
        default:
          return false;
      }
    }
    p = g_utf8_next_char(p);
  }
  return true;
}

}  // namespace shell
