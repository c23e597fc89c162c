// libFuzzer target of the release-manifest reader: the limited JSON read, the
// manifest's fields and the date check, as the updater runs them on what a
// release host sends. No input may crash or recurse; a manifest that reads
// has a version, and a date it keeps passed the check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/error.h"
#include "shell/core/json_limits.h"
#include "shell/updater/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)shell::updater::is_rfc3339(std::string(text));
  std::string error;
  std::optional<shell::Json> json = shell::parse_json_limited(text, shell::JsonLimits{1u << 20, 32}, error);
  if (!json) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  try {
    shell::updater::Manifest m = shell::updater::parse_manifest(*json);
    if (m.pub_date && !shell::updater::is_rfc3339(*m.pub_date)) __builtin_trap();
    if (!m.platforms && !m.download) __builtin_trap();
    (void)shell::updater::platform_entry(m, "linux-x86_64");
  } catch (const shell::Error&) {
  }
  return 0;
}
