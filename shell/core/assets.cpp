/*
 * Answers requests for embedded interface files. answer_asset has resolve_asset turn the request
 * path into a table entry, unpacks that entry with decompress_asset and picks the content type
 * from the entry's own path. The table is only read, and its entries are passed on as pointers, so
 * it must outlive their use. A path that matches no file still gets the page shell, so "not found"
 * is left for a table without that page or an entry that does not unpack.
 */
#include "shell/core/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

#include "shell/core/address.h"
#include "shell/core/log.h"

namespace shell {

static constexpr std::string_view kLogTarget = "zorvi_shell::assets";

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow the percent sign; a cut-off escape such as "%2" at the end
    // is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Expects a decoded path, so that an escaped ".." is seen too. Only a whole component counts:
// "/a/../b" is refused, "/a..b" passes.
static bool is_safe_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  // No ".." component anywhere.
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

const EmbeddedAsset* resolve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  if (!assets.find) return nullptr;
  // The query and fragment never name a file.
  request_path = without_query_and_fragment(request_path);
  // Decoding comes after the query is cut off, so an escaped question mark stays part of the file
  // name: "/a%3Fb" looks up "/a?b".
  std::string path = percent_decode(request_path);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  const EmbeddedAsset* shell_page = assets.find("/index.html");
  if (!is_safe_path(path)) return shell_page;
  // The exact name wins. Otherwise "/docs" is tried as "/docs.html", then as "/docs/index.html",
  // and last gets the page shell, which is null when the table has none.
  if (const EmbeddedAsset* a = assets.find(path)) return a;

  ZLOG_DEBUG(kLogTarget, "Asset `" + path + "` not found; fallback to " + path + ".html");
  if (const EmbeddedAsset* a = assets.find(path + ".html")) return a;

  std::string as_folder = path;
  if (as_folder.back() != '/') as_folder += '/';
  as_folder += "index.html";
  ZLOG_DEBUG(kLogTarget, "Asset `" + path + ".html` not found; fallback to " + as_folder);
  if (const EmbeddedAsset* a = assets.find(as_folder)) return a;

  ZLOG_DEBUG(kLogTarget, "Asset `" + as_folder + "` not found; fallback to /index.html");
  return shell_page;
}

std::string decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the room in `out` and comes back as the number of bytes written.
  std::size_t decoded = out.size();
  if (asset.size == 0) return out;
  auto rc = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  // A result shorter than the recorded size is treated as a failure too, so a partly filled buffer
  // is not returned.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return {};
  return out;
}

AssetAnswer answer_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  const EmbeddedAsset* asset = resolve_asset(assets, request_path);
  if (!asset) return AssetAnswer::failed("not found");
  AssetAnswer answer;
  answer.bytes = decompress_asset(*asset);
  // Empty bytes mean a failure only when the entry should have had some; an empty file is a valid
  // answer.
  if (answer.bytes.empty() && asset->size != 0) return AssetAnswer::failed("not found");
  answer.content_type = mime_type_for(asset->path);
  return answer;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // The dot must lie in the last component: "/v1.2/readme" has no extension and gets the default
  // type, while "/app.js.map" counts as ".map".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view ext = path.substr(dot);
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace shell
