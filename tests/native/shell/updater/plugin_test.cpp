/*
 * Tests the updater as a plugin: first which settings let setup() succeed, then its commands as a
 * caller over the bridge meets them. A fake application stands for the host and records emitted
 * events, while call() runs a command and returns the answer it was given. The second test takes a
 * rid from "check" and uses it in "download_and_install" with bad arguments and with a file that
 * does not match its signature. Nothing is ever installed, since the target would be the running
 * test program.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "shell/core/error.h"
#include "shell/plugins.h"
#include "shell/updater/manifest.h"
#include "tests/native/shell/updater/support.h"
#include "tests/native/support/fakes.h"

using namespace updater_test;
using shell::Json;

namespace {

using zorvi::testing::FakeApp;

// The application as the updater sees it: at 0.7.1, tasks run inline, no window.
void updater_test_app(FakeApp& app) {
  app.ctx.version = "0.7.1";
  // With tasks run inline, a command's answer and events are there as soon as call() returns, so
  // the tests need no waiting.
  app.spawn_inline = true;
  app.has_main_window = false;
}

// The emitted events with their payloads read as JSON.
std::vector<std::pair<std::string, Json>> events(const FakeApp& app) {
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& e : app.emits()) out.emplace_back(e.event, Json::parse(e.payload));
  return out;
}

// Records the outcome. A rejection leaves `resolved` false and fills `error`, so the two outcomes
// can be told apart even when the value is null.
struct Answer final : shell::Responder {
  void resolve(Json v) override {
    resolved = true;
    value = std::move(v);
  }
  void reject(std::string m) override { error = std::move(m); }
  bool resolved = false;
  Json value;
  std::string error;
};

std::shared_ptr<Answer> call(shell::Plugin& plugin, FakeApp& app, const std::string& command, Json args) {
  auto answer = std::make_shared<Answer>();
  auto commands = plugin.commands();
  // The command must be declared for a worker, yet the test runs its function directly on its own
  // thread. An unknown command name makes at() throw.
  EXPECT_EQ(commands.at(command).run_on, shell::RunOn::Worker);
  commands.at(command).fn(shell::Invocation("plugin:updater|" + command, std::move(args), "main", &app, answer));
  return answer;
}

TEST(UpdaterPlugin, SettingsThatStopStartUp) {
  const std::string kInsecure = "The configured updater endpoint must use a secure protocol like `https`.";
  // The result for loopback http depends on the build: a release build refuses it like other plain
  // http, while local and test builds accept it. One insecure address is enough to refuse the
  // list, even in second place.
  struct Case {
    const char* name;
    Json settings;
    std::string error;  // "" when set-up succeeds
  } cases[] = {
    {"https endpoint", {{"endpoints", {"https://releases.example.com/latest.json"}}, {"pubkey", "a2V5"}}, ""},
#if defined(ZORVI_BUILD_RELEASE)
    {"loopback http in a release build", {{"endpoints", {"http://127.0.0.1:8788/latest.json"}}}, kInsecure},
#else
    {"loopback http in a local or test build", {{"endpoints", {"http://127.0.0.1:8788/latest.json"}}}, ""},
#endif
    {"no settings", nullptr, ""},
    {"plain http", {{"endpoints", {"http://releases.example.com/latest.json"}}}, kInsecure},
    {"second endpoint insecure",
     {{"endpoints", {"https://releases.example.com/latest.json", "http://mirror.example.com/latest.json"}}},
     kInsecure},
    {"endpoints not a list",
     {{"endpoints", "https://releases.example.com/latest.json"}},
     "invalid updater settings: `endpoints` must be a list of addresses"},
    {"pubkey not a string",
     {{"endpoints", Json::array()}, {"pubkey", 5}},
     "invalid updater settings: `pubkey` must be a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    updater_test_app(app);
    auto plugin = shell::plugins::updater();
    EXPECT_EQ(plugin->name(), "updater");
    if (c.error.empty()) {
      EXPECT_NO_THROW(plugin->setup(app, c.settings));
    } else {
      try {
        plugin->setup(app, c.settings);
        ADD_FAILURE() << "set-up succeeded";
      } catch (const std::exception& e) {
        // Compared in full, since a failed set-up has nothing but this text to say which setting
        // is wrong.
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(UpdaterPlugin, CommandsOverTheBridge) {
  ManifestServer server;
  TempDir dir;
  MinisignKey key(dir.path());
  std::string payload = read_file("/usr/bin/true");
  std::string tampered = payload;
  tampered[200] ^= 1;
  write_file(dir / "update", payload);
  std::string signature = base64(key.sign_file(dir / "update"));
  // The signature was made over the original; the file is then overwritten with a copy that has
  // one bit changed. The server thus delivers the right length with content that fails
  // verification.
  write_file(dir / "update", tampered);
  Json manifest = {
      {"version", "0.8.0"},
      {"notes", "notes"},
      {"platforms", {{shell::updater::platform_key(), {{"url", server.url("/update")}, {"signature", signature}}}}}};
  server.set_routes(
      {{"/latest.json", {{"body", manifest.dump()}}}, {"/update", {{"file", (dir / "update").string()}}}});

  FakeApp app;
  updater_test_app(app);
  auto plugin = shell::plugins::updater();
  plugin->setup(app, {{"endpoints", {server.url("/latest.json")}}, {"pubkey", key.pubkey_setting()}});

  auto checked = call(*plugin, app, "check", Json::object());
  ASSERT_TRUE(checked->resolved) << checked->error;
  ASSERT_TRUE(checked->value.is_object());
  EXPECT_EQ(checked->value["currentVersion"], "0.7.1");
  EXPECT_EQ(checked->value["version"], "0.8.0");
  Json rid = checked->value["rid"];

  // Arguments are refused before any download, so the last case, with a valid rid and event name,
  // is the only one that fetches the file and emits events. The checks after the loop count on
  // that.
  const std::string cmd = "download_and_install";
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"rid missing",
       {{"onEvent", "progress"}},
       "invalid args `rid` for command `download_and_install`: command download_and_install missing required key rid"},
      {"rid not a number",
       {{"rid", "1"}, {"onEvent", "progress"}},
       "invalid args `rid` for command `download_and_install`: invalid type: string \"1\", expected i64"},
      {"onEvent missing",
       {{"rid", rid}},
       "invalid args `onEvent` for command `download_and_install`: command download_and_install missing required key "
       "onEvent"},
      {"onEvent not an event name",
       {{"rid", rid}, {"onEvent", "a b"}},
       "invalid args `onEvent` for command `download_and_install`: invalid event name"},
      {"unknown rid", {{"rid", 4242}, {"onEvent", "progress"}}, "resource id 4242 is invalid"},
      {"tampered file",
       {{"rid", rid}, {"onEvent", "update-progress:1"}},
       "signature verification failed: the file does not match its signature"},
  };
  // /proc/self/exe is the test program itself, the file an installation would replace, so its
  // content is compared before and after.
  std::string exe_before = read_file("/proc/self/exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = call(*plugin, app, cmd, c.args);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->error, c.error);
  }
  EXPECT_TRUE(read_file("/proc/self/exe") == exe_before) << "the running executable changed";

  // The progress records reached the channel the caller named, and only it.
  const auto emitted = events(app);
  ASSERT_GE(emitted.size(), 2u);
  for (const auto& [name, record] : emitted) EXPECT_EQ(name, "update-progress:1");
  EXPECT_EQ(emitted.front().second, Json({{"event", "started"}, {"content_length", payload.size()}}));
  std::size_t total = 0;
  // Starts at 1 because the "started" record has no chunk_length.
  for (std::size_t i = 1; i < emitted.size(); ++i) total += emitted[i].second["chunk_length"].get<std::size_t>();
  // The chunks add up to the whole file although the update was refused: the signature covers the
  // complete content, so the refusal comes after the last chunk.
  EXPECT_EQ(total, payload.size());
}

}  // namespace
