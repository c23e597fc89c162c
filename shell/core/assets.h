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

// "%2F" → "/"; invalid escapes stay as written.
std::string percent_decode(std::string_view text);

}  // namespace shell
