// "plugin:updater|…": the release check and the installation of an update.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/core/args.h"
#include "shell/core/error.h"
#include "shell/plugins.h"
#include "shell/updater/install.h"
#include "shell/updater/updater.h"

namespace shell::plugins {

namespace {

using updater::Updater;
using updater::UpdaterOptions;

// Missing or null settings are accepted and leave the endpoint list empty, which check() reports
// later. Wrong types throw here, during setup. The key is only copied as text; it is decoded when
// an update is installed.
UpdaterOptions options_from_settings(const Json& settings) {
  UpdaterOptions o;
  if (!settings.is_null() && !settings.is_object()) throw Error("invalid updater settings: expected a map");
  if (settings.is_object()) {
    if (auto it = settings.find("endpoints"); it != settings.end() && !it->is_null()) {
      if (!it->is_array()) throw Error("invalid updater settings: `endpoints` must be a list of addresses");
      for (const auto& e : *it) {
        if (!e.is_string()) throw Error("invalid updater settings: `endpoints` must be a list of addresses");
        o.endpoints.push_back(e.get<std::string>());
      }
    }
    if (auto it = settings.find("pubkey"); it != settings.end() && !it->is_null()) {
      if (!it->is_string()) throw Error("invalid updater settings: `pubkey` must be a string");
      o.pubkey = it->get<std::string>();
    }
  }
#if defined(ZORVI_BUILD_RELEASE)
  o.allow_loopback_http = false;
#else
  o.allow_loopback_http = true;
#endif
  o.check_limits = updater::default_check_limits();
  o.download_limits = updater::default_download_limits();
#if defined(ZORVI_BUILD_TEST)
  // The test build's end-to-end tests shorten the download's limits:
  // "<whole download, ms>,<least bytes a second>,<over how many seconds>".
  if (const char* text = std::getenv("ZORVI_TEST_DOWNLOAD_LIMITS"); text && *text) {
    long total_ms = 0, rate = 0, window = 0;
    // All three numbers must be present and positive, otherwise the defaults stay as they are.
    // "5000,1024,2" allows 5 seconds in all and asks for 1024 bytes a second over 2 seconds.
    if (std::sscanf(text, "%ld,%ld,%ld", &total_ms, &rate, &window) == 3 && total_ms > 0 && rate > 0 && window > 0) {
      o.download_limits.total_timeout = std::chrono::milliseconds(total_ms);
      o.download_limits.min_bytes_per_second = rate;
      o.download_limits.idle_timeout = std::chrono::seconds(window);
    }
  }
#endif
  return o;
}

// Turns an exception into a rejection that carries its text, so the caller gets an answer in
// either case.
void check(Updater& u, Invocation inv) {
  try {
    inv.resolve(u.check());
  } catch (const std::exception& e) {
    inv.reject(e.what());
  }
}

// {"rid": handle from the check, "onEvent": the event that receives the
// progress records}
void download_and_install(Updater& u, Invocation inv) {
  const char* cmd = "download_and_install";
  try {
    const Json& rid = require_key(cmd, inv.args(), "rid");
    // A rid given as text or as 1.5 is refused instead of being converted.
    if (!rid.is_number_integer())
      throw ArgsError(args_error_text(cmd, "rid", "invalid type: " + describe_json_value(rid) + ", expected i64"));
    std::string channel = decode_string(cmd, inv.args(), "onEvent");
    // Tested before the download starts, so a bad name costs no transfer.
    if (!is_valid_event_name(channel)) throw ArgsError(args_error_text(cmd, "onEvent", "invalid event name"));
    AppHandle& app = inv.app();
    // The callback holds references to local names, which is sound because the call returns only
    // when the installation is over. The resolve below therefore follows the last progress record.
    u.download_and_install(rid.get<std::int64_t>(), [&app, &channel](const Json& e) { app.emit(channel, e); });
    inv.resolve(nullptr);
  } catch (const std::exception& e) {
    inv.reject(e.what());
  }
}

// setup() builds the one Updater, and both command handlers share it, so a rid from "check" is
// known to "download_and_install".
class UpdaterPlugin final : public Plugin {
 public:
  std::string name() const override { return "updater"; }

  void setup(AppHandle& app, const Json& settings) override {
    UpdaterOptions o = options_from_settings(settings);
    // The running version comes from the application and cannot be set through the settings.
    o.current_version = app.context().version;
    try {
      o.executable = updater::current_executable();
    } catch (const Error& e) {
      // An unknown executable is no reason to fail setup: the path stays empty, checks keep
      // working and installations are refused.
      ZLOG_WARN(updater::kLogTarget, e.what());
    }
    updater_ = std::make_shared<Updater>(std::move(o));
  }

  std::map<std::string, CommandEntry> commands() override {
    // Each handler keeps its own shared pointer, so the Updater lives as long as a handler does.
    // The pointer is copied when commands() runs: called before setup(), it yields handlers that
    // go on rejecting even after setup() has finished.
    std::shared_ptr<Updater> u = updater_;
    return {
        {"check",
         {RunOn::Worker,
          [u](Invocation inv) {
            if (u)
              check(*u, std::move(inv));
            else
              inv.reject("the updater is not set up");
          }}},
        {"download_and_install",
         {RunOn::Worker,
          [u](Invocation inv) {
            if (u)
              download_and_install(*u, std::move(inv));
            else
              inv.reject("the updater is not set up");
          }}},
    };
  }

 private:
  std::shared_ptr<Updater> updater_;
};

}  // namespace

std::unique_ptr<Plugin> updater() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace shell::plugins
