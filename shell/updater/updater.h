#pragma once
// The updater: checks the release manifest at the configured endpoints, keeps
// each offered update under a handle, and downloads, verifies and installs it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shell/core/json.h"
#include "shell/updater/http.h"
#include "shell/updater/manifest.h"

namespace shell::updater {

inline constexpr const char* kLogTarget = "zorvi_shell::updater";

struct UpdaterOptions {
  std::vector<std::string> endpoints;
  std::string pubkey;           // base64 of the minisign public-key file
  std::string current_version;  // the running version
  std::string executable;       // the file an installation replaces
  std::string platform_key = updater::platform_key();
  bool allow_loopback_http = false;
  HttpLimits check_limits;
  HttpLimits download_limits;
};

// Refuses ("update version mismatch") an executable whose embedded version
// is missing, differs from the version the release offered, or is not above
// the running one.
void check_embedded_version(std::span<const std::uint8_t> executable, const std::string& offered,
                            const std::string& running);

// The limits this program uses.
HttpLimits default_check_limits();
HttpLimits default_download_limits();

class Updater {
 public:
  // Throws shell::Error when an endpoint may not be used by this build.
  explicit Updater(UpdaterOptions options);

  // The update record ({"rid", "currentVersion", "version", "date", "body",
  // "rawJson"}) or null; throws shell::Error with the reason of a failed check.
  Json check();

  // Downloads the update kept under `rid`, verifies its signature and
  // replaces the executable. `on_event` receives the progress records.
  // Throws shell::Error; nothing is written unless every check passed.
  void download_and_install(std::int64_t rid, const std::function<void(const Json&)>& on_event);

 private:
  struct Pending {
    std::string version;
    PlatformEntry entry;
  };

  std::string endpoint_url(const std::string& endpoint) const;

  UpdaterOptions options_;
  std::mutex mutex_;  // guards pending_ and next_rid_
  std::map<std::int64_t, Pending> pending_;
  std::int64_t next_rid_ = 1;
  std::mutex install_mutex_;  // one installation at a time
};

}  // namespace shell::updater
