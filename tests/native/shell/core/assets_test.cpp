/*
 * Checks how a request path is turned into an embedded asset, how its content type is chosen, and
 * that the table built into the program is consistent. The first test uses a small table of its
 * own, so each fallback has a known target; the last one walks the real table from
 * zorvi::embedded_assets().
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/core/assets.h"
#include "src/app_context.h"
#include "tests/native/support/asset_table.h"

using zorvi::testing::AssetTable;

TEST(Assets, PathResolutionAndFallbacks) {
  AssetTable table({{"/index.html", "<shell>"},
                    {"/assets/app.js", "js"},
                    {"/about.html", "about"},
                    {"/docs/index.html", "docs"},
                    {"/a b.css", "spaced"}});
  struct Case {
    const char* request;
    const char* served;
  };
  // The query and fragment are cut off and percent escapes decoded before the lookup. The %00 case
  // must not end the path early: read as a C string it would match /assets/app.js, but it falls
  // back to /index.html.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=3", "/assets/app.js"},
      {"/assets/app.js#top", "/assets/app.js"},
      {"/assets%2Fapp.js", "/assets/app.js"},
      {"/a%20b.css", "/a b.css"},
      {"/about", "/about.html"},      // with ".html"
      {"/docs", "/docs/index.html"},  // as a folder
      {"/docs/", "/docs/index.html"},
      {"/editor", "/index.html"},  // a client-side route
      {"/missing.js", "/index.html"},
      {"/../index.html", "/index.html"},  // never leaves the table
      {"/assets/../../etc/passwd", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/assets/app.js%00.html", "/index.html"},
  };
  for (const Case& c : cases) {
    const shell::EmbeddedAsset* a = shell::resolve_asset(table.assets, c.request);
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
  }
  EXPECT_EQ(shell::decompress_asset(*shell::resolve_asset(table.assets, "/assets/app.js")), "js");
}

TEST(Assets, ContentTypes) {
  // Only a dot in the last path segment starts an extension, so /dir.v2/file gets the default
  // type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/zorvi.svg", "image/svg+xml"},
      {"/x.png", "image/png"},
      {"/x.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(shell::mime_type_for(path), type) << path;
}

TEST(Assets, TheBuiltTableServesThePageShell) {
  shell::EmbeddedAssets assets = zorvi::embedded_assets();
  const shell::EmbeddedAsset* page = shell::resolve_asset(assets, "/");
  ASSERT_NE(page, nullptr);
  std::string html = shell::decompress_asset(*page);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(html.find("<title>Zorvi | Best writing assistant</title>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "the page shell has no inline script";
  for (const auto& entry : assets.all) {
    // Compares addresses: find() must return this very entry, so two entries with the same path
    // would fail.
    EXPECT_EQ(assets.find(entry.path), &entry) << entry.path;
    EXPECT_EQ(shell::decompress_asset(entry).size(), entry.size) << entry.path;
  }
  EXPECT_EQ(assets.find("/not-there"), nullptr);
  // A quoted source is 53 characters: 2 quotes, 7 for "sha256-" and 44 for the base64 of a 32-byte
  // digest.
  for (const auto& h : assets.script_hashes) EXPECT_EQ(h.size(), 53u) << h;
}
