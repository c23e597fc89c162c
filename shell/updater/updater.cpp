/*
 * Finds a newer release, remembers it under a number and later installs it in place of the
 * program's file. check() asks the endpoints in order, compares the manifest with the running
 * version and stores the download entry in pending_; download_and_install() takes that number,
 * fetches the file to disk, verifies its signature and version, and only then replaces the
 * executable. mutex_ is held just for short accesses to the table, while install_mutex_ is held
 * for a whole installation. Failures are thrown as Error.
 */
#include "shell/updater/updater.h"

#include <curl/curl.h>

#include <optional>

#include "shell/core/address.h"
#include "shell/core/error.h"
#include "shell/core/json_limits.h"
#include "shell/core/log.h"
#include "shell/updater/archive.h"
#include "shell/updater/install.h"
#include "shell/updater/minisign.h"
#include "shell/updater/version_note.h"

namespace shell::updater {

namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;          // 1 MiB
constexpr std::size_t kMaxUpdateBytes = 512u * 1024 * 1024;  // 512 MiB
// A release manifest is a few flat maps; the notes are text.
constexpr std::size_t kMaxManifestDepth = 32;

const char* const kInsecureEndpoint = "The configured updater endpoint must use a secure protocol like `https`.";

// Needed for versions with build metadata: the '+' in "1.2.0+5" becomes "%2B", where a bare '+' in
// a query is often read as a space. The buffer belongs to curl and is released with curl_free once
// copied.
std::string percent_encode(const std::string& text) {
  char* out = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (!out) throw Error("failed to encode the version");
  std::string s = out;
  curl_free(out);
  return s;
}

// Continues after the inserted text, so a value that contains `from` is not replaced again and the
// loop ends.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

// "{{name}}" and its percent-encoded forms.
void substitute(std::string& url, const std::string& name, const std::string& value) {
  replace_all(url, "{{" + name + "}}", value);
  replace_all(url, "%7B%7B" + name + "%7D%7D", value);
  replace_all(url, "%7b%7b" + name + "%7d%7d", value);
}

}  // namespace

// The signature shows who made the file but not which release it belongs to; this ties the two
// together. With 1.2.0 running and 1.3.0 offered, a correctly signed file that carries 1.1.0 is
// refused. A version that does not parse, on any of the three sides, is refused as well. Equality
// includes build metadata, so 1.3.0 does not match 1.3.0+1.
void check_embedded_version(std::span<const std::uint8_t> executable, const std::string& offered,
                            const std::string& running) {
  std::optional<std::string> text = embedded_version(executable);
  std::optional<Version> embedded = text ? parse_version(*text) : std::nullopt;
  std::optional<Version> manifest = parse_version(offered);
  std::optional<Version> current = parse_version(running);
  if (!embedded || !manifest || !current || !(*embedded == *manifest) || !(*embedded > *current)) {
    ZLOG_ERROR(kLogTarget, "update refused: the file's version is " + (text ? *text : std::string("missing")) +
                               ", the release says " + offered + ", the running version is " + running);
    throw Error("update version mismatch");
  }
}

HttpLimits default_check_limits() {
  HttpLimits l;
  l.connect_timeout = std::chrono::seconds(30);
  l.idle_timeout = std::chrono::seconds(30);
  l.total_timeout = std::chrono::seconds(60);
  l.max_bytes = kMaxManifestBytes;
  return l;
}

HttpLimits default_download_limits() {
  HttpLimits l;
  l.connect_timeout = std::chrono::seconds(30);
  // Slower than 16 KiB a second for half a minute is a stalled download, and
  // the whole of it ends within eight minutes, before the interface stops
  // waiting for the installation (after ten), so a retry finds it over.
  l.idle_timeout = std::chrono::seconds(30);
  l.min_bytes_per_second = 16 * 1024;
  // At the lowest accepted rate eight minutes carry only about 7.5 MiB, so for larger files this
  // limit is the one that decides.
  l.total_timeout = std::chrono::minutes(8);
  l.max_bytes = kMaxUpdateBytes;
  return l;
}

// Endpoints are tested after their placeholders are filled in, in the form that check() requests.
// One refused endpoint is enough to prevent construction.
Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {
  for (const auto& endpoint : options_.endpoints) {
    if (!url_allowed(endpoint_url(endpoint), options_.allow_loopback_http)) throw Error(kInsecureEndpoint);
  }
  // An empty path means that the program's own file is unknown; checks still work then, and
  // download_and_install() refuses.
  if (!options_.executable.empty()) {
    if (std::size_t n = remove_install_leftovers(options_.executable))
      ZLOG_INFO(kLogTarget, "removed " + std::to_string(n) + " file(s) left by an earlier update that was cut short");
  }
}

std::string Updater::endpoint_url(const std::string& endpoint) const {
  std::string url = endpoint;
  substitute(url, "current_version", percent_encode(options_.current_version));
  substitute(url, "target", target_os());
  substitute(url, "arch", target_arch());
  return url;
}

Json Updater::check() {
  if (options_.endpoints.empty()) throw Error("Updater does not have any endpoints set.");
  std::string reason;
  auto current = parse_version(options_.current_version, &reason);
  if (!current) throw Error("invalid running version `" + options_.current_version + "`: " + reason);

  // Holds the latest request or manifest failure while the remaining endpoints are tried.
  std::optional<Error> kept;
  std::optional<Manifest> manifest;
  Json raw;
  for (const auto& endpoint : options_.endpoints) {
    std::string url = endpoint_url(endpoint);
    ZLOG_DEBUG(kLogTarget, "checking for updates " + url);
    HttpResponse response;
    try {
      response = http_get(url, {"Accept: application/json", "User-Agent: zorvi-updater/" + options_.current_version},
                          options_.check_limits);
    } catch (const Error& e) {
      ZLOG_ERROR(kLogTarget, std::string("failed to check for updates: ") + e.what());
      kept = e;
      continue;
    }
    if (response.status == 204) {
      ZLOG_DEBUG(kLogTarget, "update endpoint returned 204 No Content");
      // This answer means that there is no update and settles the check: later endpoints are not
      // asked, and an earlier failure is dropped.
      return nullptr;
    }
    if (response.status < 200 || response.status >= 300) {
      ZLOG_ERROR(kLogTarget, "update endpoint did not respond with a successful status code");
      // The status is logged but not kept. If every endpoint answers 404, the general message
      // after the loop is thrown; if an earlier one failed to connect, that error is thrown
      // instead.
      continue;
    }
    std::string json_error;
    std::optional<Json> parsed =
        parse_json_limited(response.body, JsonLimits{kMaxManifestBytes, kMaxManifestDepth}, json_error);
    // A body that is not JSON ends the whole check, whereas JSON that is no valid manifest,
    // handled below, moves on to the next endpoint.
    if (!parsed) throw Error("failed to read the update response as JSON: " + json_error);
    raw = std::move(*parsed);
    try {
      manifest = parse_manifest(raw);
    } catch (const Error& e) {
      ZLOG_ERROR(kLogTarget, std::string("failed to deserialize update response: ") + e.what());
      kept = e;
      continue;
    }
    // A usable manifest cancels the failures of earlier endpoints, which would otherwise be thrown
    // below.
    kept.reset();
    break;
  }
  if (kept) throw *kept;
  if (!manifest) throw Error("Could not fetch a valid release JSON from the remote");

  // Equal and older versions both give null, so a rid is handed out only for a newer one.
  if (!(manifest->version > *current)) return nullptr;

  // Throws when the platform has no download, before a rid is taken, so no unusable entry is left
  // behind.
  PlatformEntry entry = platform_entry(*manifest, options_.platform_key);
  std::string version = manifest->version.to_string();
  std::int64_t rid;
  {
    std::lock_guard lock(mutex_);
    rid = next_rid_++;
    // Entries are not erased after use, so a failed installation can be tried again with the same
    // rid.
    pending_[rid] = Pending{version, entry};
  }
  Json record = Json::object();
  record["rid"] = rid;
  record["currentVersion"] = options_.current_version;
  record["version"] = version;
  record["date"] = manifest->pub_date ? Json(*manifest->pub_date) : Json(nullptr);
  record["body"] = manifest->notes ? Json(*manifest->notes) : Json(nullptr);
  record["rawJson"] = std::move(raw);
  return record;
}

void Updater::download_and_install(std::int64_t rid, const std::function<void(const Json&)>& on_event) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) throw Error("resource id " + std::to_string(rid) + " is invalid");
    // Works on a copy so that mutex_ is free during the long download and check() can add entries
    // meanwhile.
    pending = it->second;
  }
  // One installation at a time; another one asked for meanwhile fails at
  // once instead of waiting behind it.
  std::unique_lock install_lock(install_mutex_, std::try_to_lock);
  if (!install_lock.owns_lock()) throw Error("failed to install the update: another installation is running");

  const std::string& url = pending.entry.url;
  // This address comes from the manifest and not from the settings, so the constructor's test has
  // not covered it.
  if (!url_allowed(url, options_.allow_loopback_http))
    throw Error("The update download URL must use a secure protocol like `https`.");
  if (options_.executable.empty()) throw Error("failed to install the update: the running executable is unknown");
  // Runs under the install lock, so no other installation of this Updater has files in use here.
  remove_install_leftovers(options_.executable);
  // The download goes to disk beside the program as it arrives; the file is
  // removed whatever the outcome.
  DownloadFile file(options_.executable);

  HttpProgress progress;
  progress.on_start = [&](std::optional<std::uint64_t> length) {
    Json e = Json::object();
    e["event"] = "started";
    e["content_length"] = length ? Json(*length) : Json(nullptr);
    if (on_event) on_event(e);
  };
  // `file` is captured by reference and is declared before `progress`, so it outlives the
  // callback.
  progress.sink = [&file](std::string_view chunk) { file.append(chunk); };
  progress.on_chunk = [&](std::size_t n) {
    Json e = Json::object();
    e["event"] = "progress";
    e["chunk_length"] = n;
    if (on_event) on_event(e);
  };
  // A signed address may carry a token in its query: the log gets the address without it.
  ZLOG_INFO(kLogTarget,
            "downloading update " + pending.version + " from " + std::string(without_query_and_fragment(url)));
  HttpResponse response =
      http_get(url, {"Accept: application/octet-stream", "User-Agent: zorvi-updater/" + options_.current_version},
               options_.download_limits, progress);
  // The body of an error answer may have reached the file already; throwing here keeps it from
  // being taken for an update.
  if (response.status < 200 || response.status >= 300)
    throw Error("Download request failed with status: " + status_text(response.status));

  std::span<const std::uint8_t> bytes = file.bytes();
  PublicKey key = decode_public_key(options_.pubkey);
  // Has to come before the file is examined or unpacked, so that the code below works only on
  // verified bytes. The signature covers the download as served, which may be an archive and not
  // the bare program.
  verify_signature(bytes, pending.entry.signature, key);

  if (is_native_executable(bytes)) {
    check_embedded_version(bytes, pending.version, options_.current_version);
    replace_executable(options_.executable, bytes);
  } else {
    // The version is read from the unpacked program, because those are the bytes that replace the
    // executable.
    std::vector<std::uint8_t> program = program_from_download(bytes);
    check_embedded_version(program, pending.version, options_.current_version);
    replace_executable(options_.executable, program);
  }
  ZLOG_INFO(kLogTarget, "installed update " + pending.version + " to " + options_.executable);
}

}  // namespace shell::updater
