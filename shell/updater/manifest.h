#pragma once
// The release manifest served at an update endpoint.
#include <map>
#include <optional>
#include <string>

#include "shell/core/json.h"
#include "shell/updater/semver.h"

namespace shell::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, as written
  // Either a table by platform key, or one download for every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> download;
};

// Reads a manifest; throws shell::Error with the reason when it does not parse.
Manifest parse_manifest(const Json& json);

// The download for `platform_key`; throws shell::Error naming the key when
// the manifest's platform table lacks it.
PlatformEntry platform_entry(const Manifest& manifest, const std::string& platform_key);

// "linux-x86_64" or "linux-aarch64", from the architecture of this build.
std::string platform_key();
std::string target_os();
std::string target_arch();

// True for "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" with valid fields.
bool is_rfc3339(const std::string& text);

}  // namespace shell::updater
