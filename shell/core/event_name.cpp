#include <glib.h>
#include <unicode/uchar.h>

#include "shell/core/app_handle.h"

namespace shell {

namespace {

// Alphanumeric as Unicode defines it: the derived property Alphabetic (letters,
// letter numbers and the marks and symbols listed as Other_Alphabetic, such as
// U+0345 or the circled letters) or a number of the categories Nd, Nl and No.
// GLib's classes do not carry Other_Alphabetic, so ICU's tables decide.
bool is_alphanumeric(gunichar c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

}  // namespace

// The empty name passes: it holds no character that breaks the rule.
bool is_valid_event_name(std::string_view name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  const char* p = name.data();
  const char* end = p + name.size();
  while (p < end) {
    gunichar c = g_utf8_get_char(p);
    if (c != '-' && c != '/' && c != ':' && c != '_' && !is_alphanumeric(c)) return false;
    p = g_utf8_next_char(p);
  }
  return true;
}

}  // namespace shell
