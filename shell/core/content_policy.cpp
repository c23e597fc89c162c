/*
 * Builds the content-security policy text for a page from its script hashes and the service
 * addresses it may connect to. content_policy reduces each address to its origin through origin_of
 * and silently drops those that give none. With both lists empty, scripts and connections are
 * limited to the page's own origin.
 */
#include "shell/core/content_policy.h"

#include <glib.h>

#include <algorithm>

namespace shell {

std::optional<std::string> origin_of(std::string_view url) {
  std::string text(url);
  // c_str() ends at the first NUL, so the parser would otherwise see only part of the address.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> out;
  std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool known = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
  // A policy source may not hold blanks, ";" or ",": such a host is left out.
  if (known && host && *host && std::string_view(host).find_first_of(" ;,'\t\r\n") == std::string_view::npos) {
    gchar* lower = g_ascii_strdown(host, -1);
    std::string h = lower;
    g_free(lower);
    // GLib gives the host without brackets; "::1" becomes "[::1]", which keeps its colons apart
    // from the port's.
    if (h.find(':') != std::string::npos) h = "[" + h + "]";  // IPv6 literal
    out = scheme + "://" + h;
    // The port is -1 when the address names none, and nothing is appended then.
    if (int port = g_uri_get_port(uri); port > 0) *out += ":" + std::to_string(port);
  }
  g_uri_unref(uri);
  return out;
}

std::string content_policy(const std::vector<std::string>& script_hashes,
                           const std::vector<std::string>& service_urls) {
  std::string script = "script-src 'self'";
  for (const std::string& h : script_hashes) script += " " + h;
  std::vector<std::string> origins;
  for (const std::string& url : service_urls) {
    std::optional<std::string> o = origin_of(url);
    // Two addresses on the same origin add one source; first-seen order is kept.
    if (o && std::find(origins.begin(), origins.end(), *o) == origins.end()) origins.push_back(*o);
  }
  std::string connect = "connect-src 'self'";
  for (const std::string& o : origins) connect += " " + o;
  return script + "; " + connect + "; frame-src 'none'; object-src 'none'";
}

}  // namespace shell
