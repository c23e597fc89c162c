/*
 * Decides in two passes: a byte scan refuses blanks and control bytes, then GLib parses the text
 * and the scheme settles which part must be present.
 */
#include "shell/opener/address.h"

#include <glib.h>

#include <string>

namespace shell::opener {

bool is_openable_address(std::string_view address) {
  for (char c : address) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  const std::string text(address);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    g_clear_error(&error);
    return false;
  }
  std::string scheme = g_uri_get_scheme(uri);
  for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  const char* host = g_uri_get_host(uri);
  bool ok = false;
  if (scheme == "http" || scheme == "https")
    ok = host && *host;
  else if (scheme == "mailto")
    ok = !host && *g_uri_get_path(uri) != '\0';
  // host points into uri, so ok has to be settled before this unref.
  g_uri_unref(uri);
  return ok;
}

}  // namespace shell::opener
