#pragma once
// Serving the embedded interface files: path resolution with its fallbacks,
// decompression and content types.
#include <string>
#include <string_view>

#include "shell/core/context.h"

namespace shell {

// Resolves a request path (no query, not yet percent-decoded) to an entry:
// "" and "/" mean "/index.html"; a missing path is tried with ".html", then
// with "/index.html"; failing both the page shell answers. Each fallback step
// writes a debug record naming the path not found. A path that, once decoded,
// holds "..", a NUL or a backslash never leaves the table: it gets the page shell.
const EmbeddedAsset* resolve_asset(const EmbeddedAssets& assets, std::string_view request_path);

// The decompressed bytes of an entry ("" when the entry cannot be decompressed).
std::string decompress_asset(const EmbeddedAsset& asset);

// Content type from the file extension.
std::string_view mime_type_for(std::string_view path);

// What the custom scheme answers to one request, whatever the backend: the
// file's bytes, its type and the content-security policy to send with it, or
// an error text (the request then fails with "not found" or "unknown host").
struct AssetAnswer {
  static AssetAnswer failed(const char* why) {
    AssetAnswer a;
    a.error = why;
    return a;
  }
  const char* error = nullptr;
  std::string bytes;
  std::string content_type;
  std::string content_policy;
};

// The answer for a request path of our own origin (see resolve_asset); an entry
// that cannot be decompressed is "not found". No policy is set here.
AssetAnswer answer_asset(const EmbeddedAssets& assets, std::string_view request_path);

// "%2F" → "/"; invalid escapes stay as written.
std::string percent_decode(std::string_view text);

}  // namespace shell
