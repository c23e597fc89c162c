#pragma once
// The application context: the fixed data the shell runs the program from.
// The program builds it (src/app_context.cpp, from the settings the build
// generates out of src/context_settings.h.in and the embedded-file table) and
// hands it to the shell by value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "shell/core/json.h"

namespace shell {

struct WindowConfig {
  std::string label;
  std::string url;  // page inside the embedded files, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

// One compressed file of the embedded interface.
struct EmbeddedAsset {
  std::string_view path;  // with leading "/"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // decompressed size
};

// The embedded-file table: a perfect hash over the paths, generated at build time.
struct EmbeddedAssets {
  const EmbeddedAsset* (*find)(std::string_view path) = nullptr;
  std::span<const EmbeddedAsset> all;
  std::vector<std::string> script_hashes;  // "'sha256-...'" of each script, for the page's content policy
};

// What the window "main" may call, and where the file-system commands may reach.
struct Capability {
  std::string window_pattern;               // glob on the window label
  std::unordered_set<std::string> allowed;  // "plugin:fs|read_dir", ...
  std::vector<std::string> fs_scope;        // "$HOME/**", "$APPDATA/*", ...
  bool allows(std::string_view key) const { return allowed.count(std::string(key)) != 0; }
};

enum class BuildKind { Release, Local, Test };

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string scheme;          // of the embedded files: "<scheme>://localhost/..."
  std::string bridge_handler;  // the name of the page's message handler of the bridge
  PackageInfo package;
  WindowConfig window;
  Json plugin_settings;  // {"deep-link": {...}, "updater": {...}}
  Capability capability;
  EmbeddedAssets assets;
  std::span<const std::uint8_t> icon_png;  // 256x256 RGBA icon, PNG-encoded
  BuildKind build_kind = BuildKind::Release;
  std::string dev_url;  // used only by development builds ("" otherwise)
  // Addresses of the services the page itself talks to; their origins are the
  // only ones its content policy lets it connect to.
  std::vector<std::string> service_urls;
};

}  // namespace shell
