/*
 * Checks the updater's decision half: each server-backed test publishes routes on a shared local
 * host, builds an Updater pointing at it, calls check(), and compares the returned record, the
 * null answer or the thrown shell::Error with a table or expected fields. The fixture also
 * collects the updater's log records, so tests can assert what was reported besides what was
 * returned. Nothing here downloads or installs a program. The last two tests need no server: one
 * calls the date check directly, the other only constructs Updater objects, since endpoint
 * addresses are judged in the constructor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "shell/core/error.h"
#include "shell/core/log.h"
#include "shell/updater/updater.h"
#include "tests/native/shell/updater/support.h"

using namespace updater_test;
using shell::Json;
using shell::updater::Updater;
using shell::updater::UpdaterOptions;

namespace {

constexpr const char* kPath = "/storage/v1/object/public/releases//latest.json";
// Computed once at static initialisation, so the manifests below name the platform the tests
// really run on. The rows for a missing key rely on it differing from the Windows and macOS keys
// used there.
const std::string kKey = shell::updater::platform_key();

// The server lives for the whole suite, while googletest builds a new fixture object for each
// test, so log_ starts empty every time but routes do not belong to one test. A test that sends
// requests therefore sets its own routes first.
class CheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new ManifestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    zlog::set_max_level(zlog::Level::Debug);
    // The lambda holds this fixture's address, so it must not outlive the test. The mutex guards
    // log_ in case a record is written on another thread while the test reads.
    zlog::set_capture_for_testing([this](zlog::Level, std::string_view target, std::string_view message) {
      // Records of other log targets are dropped here, so log() and logged() see the updater's own
      // messages alone.
      if (target != shell::updater::kLogTarget) return;
      std::lock_guard lock(log_mutex_);
      log_.emplace_back(message);
    });
  }
  // Installs an empty capture before the fixture is destroyed. Otherwise a later record would be
  // appended to the log_ of a dead object.
  void TearDown() override { zlog::set_capture_for_testing({}); }

  static UpdaterOptions options(std::vector<std::string> endpoints, std::string version = "0.7.1") {
    UpdaterOptions o;
    o.endpoints = std::move(endpoints);
    o.current_version = std::move(version);
    o.allow_loopback_http = true;
    o.check_limits = shell::updater::default_check_limits();
    return o;
  }

  // The body is sent as given, so callers dump their JSON first and could equally pass text that
  // is not JSON.
  static void serve_manifest(const std::string& body, int status = 200) {
    server_->set_routes(
        {{kPath, {{"status", status}, {"body", body}, {"headers", {{"content-type", "application/json"}}}}}});
  }

  // Returns a copy made under the lock, so callers can walk it without holding the mutex.
  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  // Matches a whole message, not a part of it. HostAnswersAndFailures compares prefixes itself
  // because some of its messages end in varying text.
  bool logged(const std::string& text) {
    for (const auto& l : log())
      if (l == text) return true;
    return false;
  }

  static ManifestServer* server_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};
ManifestServer* CheckTest::server_ = nullptr;

// The default address lies under .invalid, a domain reserved never to resolve, so a check can
// offer this entry only if it does not fetch the program itself.
Json entry(const std::string& url = "https://example.invalid/zorvi-0.8.0", const std::string& sig = "c2ln") {
  return {{"url", url}, {"signature", sig}};
}

// A non-empty error decides the row, and offered is then ignored. With both empty, the check must
// return null.
struct ManifestCase {
  const char* name;
  std::string current;
  Json manifest;
  // Expected: an offered version, "" for no update, or the start of the error.
  std::string offered;
  // Compared as a prefix, so a row can give just the stable beginning of a longer message.
  std::string error;
};

TEST_F(CheckTest, ManifestTable) {
  Json platforms = {{kKey, entry()}, {"windows-x86_64", entry("https://example.invalid/setup.exe")}};
  // Lacks the running platform's key. Such a manifest is harmless at the running version but an
  // error once it announces a higher one.
  Json other_only = {{"windows-x86_64", entry()}, {"darwin-aarch64", entry()}};
  const std::string missing = "the platform `" + kKey + "` was not found in the response `platforms` object";
  // The rows also fix the order of the checks. A manifest with neither platforms nor url fails
  // even at version 0.7.1, so its shape is read before versions are compared, whereas a missing
  // platform key matters only for a newer version: 0.7.1 gives null, 0.8.0 gives the error. Build
  // metadata counts here, although SemVer precedence ignores it: 0.7.1+hotfix is offered to 0.7.1,
  // while 0.7.1+a is not offered to itself.
  const ManifestCase cases[] = {
      {"same version", "0.7.1", {{"version", "0.7.1"}, {"platforms", platforms}}, "", ""},
      {"higher version", "0.7.1", {{"version", "0.8.0"}, {"platforms", platforms}}, "0.8.0", ""},
      {"lower version", "0.7.1", {{"version", "0.7.0"}, {"platforms", platforms}}, "", ""},
      {"leading v", "0.7.1", {{"version", "v0.8.0"}, {"platforms", platforms}}, "0.8.0", ""},
      {"several leading v", "0.7.1", {{"version", "vv0.8.0"}, {"platforms", platforms}}, "0.8.0", ""},
      {"leading v, same version", "0.7.1", {{"version", "v0.7.1"}, {"platforms", platforms}}, "", ""},
      {"name instead of version", "0.7.1", {{"name", "v0.8.0"}, {"platforms", platforms}}, "0.8.0", ""},
      {"pre-release of a higher version",
       "0.7.1",
       {{"version", "0.8.0-beta.1"}, {"platforms", platforms}},
       "0.8.0-beta.1",
       ""},
      {"pre-release of the running version", "0.7.1", {{"version", "0.7.1-rc.2"}, {"platforms", platforms}}, "", ""},
      {"release of a running pre-release", "0.7.1-rc.1", {{"version", "0.7.1"}, {"platforms", platforms}}, "0.7.1", ""},
      {"build metadata on the running version",
       "0.7.1",
       {{"version", "0.7.1+hotfix"}, {"platforms", platforms}},
       "0.7.1+hotfix",
       ""},
      {"same build metadata", "0.7.1+a", {{"version", "0.7.1+a"}, {"platforms", platforms}}, "", ""},
      {"platform key missing at the running version",
       "0.7.1",
       {{"version", "0.7.1"}, {"platforms", other_only}},
       "",
       ""},
      {"platform key missing at a higher version",
       "0.7.1",
       {{"version", "0.8.0"}, {"platforms", other_only}},
       "",
       missing},
      {"top-level url and signature",
       "0.7.1",
       {{"version", "0.8.0"}, {"url", "https://example.invalid/z"}, {"signature", "c2ln"}},
       "0.8.0",
       ""},
      {"neither platforms nor url and signature", "0.7.1", {{"version", "0.8.0"}}, "", "missing field `url`"},
      {"neither, at the running version", "0.7.1", {{"version", "0.7.1"}}, "", "missing field `url`"},
      {"url without signature",
       "0.7.1",
       {{"version", "0.8.0"}, {"url", "https://example.invalid/z"}},
       "",
       "missing field `signature`"},
      {"platform entry without signature",
       "0.7.1",
       {{"version", "0.8.0"}, {"platforms", {{kKey, {{"url", "https://x.invalid/z"}}}}}},
       "",
       "missing field `signature`"},
      {"relative url", "0.7.1", {{"version", "0.8.0"}, {"platforms", {{kKey, entry("/zorvi")}}}}, "", "invalid URL"},
      {"version missing", "0.7.1", {{"notes", "x"}, {"platforms", platforms}}, "", "missing field `version`"},
      {"version not semantic", "0.7.1", {{"version", "0.8"}, {"platforms", platforms}}, "", "invalid version `0.8`"},
      {"version a number", "0.7.1", {{"version", 8}, {"platforms", platforms}}, "", "invalid type for field `version`"},
      {"pub_date not RFC 3339",
       "0.7.1",
       {{"version", "0.8.0"}, {"pub_date", "yesterday"}, {"platforms", platforms}},
       "",
       "invalid `pub_date`"},
      {"pub_date with an impossible day",
       "0.7.1",
       {{"version", "0.8.0"}, {"pub_date", "2026-02-30T10:00:00Z"}, {"platforms", platforms}},
       "",
       "invalid `pub_date`"},
      {"platforms not a map",
       "0.7.1",
       {{"version", "0.8.0"}, {"platforms", Json::array()}},
       "",
       "invalid type for field `platforms`"},
      {"manifest is a list", "0.7.1", Json::array({1, 2}), "", "invalid type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_manifest(c.manifest.dump());
    Updater u(options({server_->url(kPath)}, c.current));
    if (!c.error.empty()) {
      try {
        u.check();
        ADD_FAILURE() << "the check succeeded";
      } catch (const shell::Error& e) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // full text is printed on failure.
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
      continue;
    }
    Json record = u.check();
    if (c.offered.empty()) {
      EXPECT_TRUE(record.is_null()) << record.dump();
    } else {
      // Fatal, unlike the other checks: it leaves the test function and skips the remaining rows,
      // since the fields below can be read only from an object.
      ASSERT_TRUE(record.is_object());
      EXPECT_EQ(record["version"], c.offered);
      EXPECT_EQ(record["currentVersion"], c.current);
      // The raw manifest stays untouched even where the record is normalised: for "vv0.8.0" the
      // record's version is "0.8.0", but rawJson still says "vv0.8.0".
      EXPECT_EQ(record["rawJson"], c.manifest);
    }
  }
}

TEST_F(CheckTest, UpdateRecordCarriesNotesDateAndAFreshHandle) {
  Json manifest = {{"version", "v0.8.0"},
                   {"notes", "Faster saves"},
                   {"pub_date", "2026-12-01T09:30:00.5+09:00"},
                   {"platforms", {{kKey, entry()}}},
                   {"extra", {{"ignored", true}}}};
  serve_manifest(manifest.dump());
  Updater u(options({server_->url(kPath)}));
  // Two checks on one Updater with the same manifest must still yield different rid values, so
  // each result can be addressed separately.
  Json first = u.check();
  Json second = u.check();
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  // Comparing vectors makes the order of the keys part of the expectation, not just their
  // presence. The unknown field "extra" must not become a key of the record; it survives only
  // inside rawJson.
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_EQ(first["version"], "0.8.0");
  // The date is passed on as written, with its fraction and +09:00 offset, rather than converted
  // to UTC.
  EXPECT_EQ(first["date"], "2026-12-01T09:30:00.5+09:00");
  EXPECT_EQ(first["body"], "Faster saves");
  EXPECT_EQ(first["rawJson"], manifest);
  EXPECT_TRUE(first["rid"].is_number_integer());
  EXPECT_NE(first["rid"], second["rid"]);

  // The same Updater is asked again with the optional notes and pub_date left out; their absence
  // is no error and reads as null.
  serve_manifest(Json({{"version", "0.8.0"}, {"platforms", {{kKey, entry()}}}}).dump());
  Json bare = u.check();
  EXPECT_TRUE(bare["date"].is_null());
  EXPECT_TRUE(bare["body"].is_null());
}

TEST_F(CheckTest, RequestKeepsThePathAndAsksForJson) {
  // Three things are fixed by this one address: the double slash is not collapsed, the plus in
  // 0.7.1+b is escaped as %2B because a bare plus in a query is often read as a space, and
  // placeholders are filled in whether their braces are plain or written as %7B%7B and %7D%7D.
  const std::string expected_path =
      "/storage/v1/object/public/releases//latest.json?v=0.7.1%2Bb&t=linux-" + shell::updater::target_arch();
  // The route is keyed by path and query together, so the manifest is served for the exact
  // expected address. Its empty platforms object causes no error because 0.7.1 is not newer than
  // the running 0.7.1+b.
  server_->set_routes(
      {{expected_path, {{"body", Json({{"version", "0.7.1"}, {"platforms", Json::object()}}).dump()}}}});
  std::string endpoint = server_->url(
      "/storage/v1/object/public/releases//latest.json?v={{current_version}}&t={{target}}-%7B%7Barch%7D%7D");
  Updater u(options({endpoint}, "0.7.1+b"));
  EXPECT_TRUE(u.check().is_null());
  Json requests = server_->requests();
  ASSERT_FALSE(requests.empty());
  const Json& last = requests.back();
  EXPECT_EQ(last["path"], expected_path);
  EXPECT_EQ(last["headers"]["accept"], "application/json");
  // Unlike the query, the header carries the version unescaped.
  EXPECT_EQ(last["headers"]["user-agent"], "zorvi-updater/0.7.1+b");
  // The logged address is the one after substitution, not the configured template.
  EXPECT_TRUE(logged("checking for updates " + server_->url(expected_path)));
}

TEST_F(CheckTest, HostAnswersAndFailures) {
  RefusedPort refused;
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(refused.port()) + "/latest.json";
  const std::string kNoRelease = "Could not fetch a valid release JSON from the remote";
  // Two rows rest on counting. In the 33-deep one the outer object is level 1, platforms is level
  // 2, and 31 arrays bring it to 33, one past the limit of 32. The 200,000-digit fraction is a
  // valid date, so that check gets past pub_date and fails only at the platform lookup, hence the
  // expected "the platform `"; the same digits with no date around them fail as `pub_date`.
  struct Case {
    const char* name;
    Json route;         // the route at kPath
    std::string error;  // "" for a null answer
    // A prefix as well; an empty string means the row makes no demand on the log.
    std::string log;    // a record the check must write
  } cases[] = {
      {"204 No Content", {{"status", 204}}, "", "update endpoint returned 204 No Content"},
      {"404",
       {{"status", 404}, {"body", "nope"}},
       kNoRelease,
       "update endpoint did not respond with a successful status code"},
      {"500",
       {{"status", 500}, {"body", "{}"}},
       kNoRelease,
       "update endpoint did not respond with a successful status code"},
      {"redirect is not followed",
       {{"status", 302}, {"headers", {{"location", "/elsewhere"}}}},
       kNoRelease,
       "update endpoint did not respond with a successful status code"},
      {"not JSON",
       {{"status", 200}, {"body", "<html>maintenance</html>"}},
       "failed to read the update response as JSON",
       ""},
      {"empty 200", {{"status", 200}, {"body", ""}}, "failed to read the update response as JSON", ""},
      {"never answers", {{"hang", true}}, "error sending request for url", "failed to check for updates: "},
      {"manifest too large",
       {{"status", 200}, {"body", std::string(2 << 20, ' ')}},
       "the response is larger than the limit",
       ""},
      // A hostile release host: nesting that would recurse in the parse or the
      // copy into the update record, a date that would recurse in a pattern.
      {"200 KB nested 100,000 deep",
       {{"status", 200},
        {"body", "{\"version\":\"0.8.0\",\"notes\":" + std::string(100000, '[') + std::string(100000, ']') + "}"}},
       "failed to read the update response as JSON: nested deeper than 32 levels",
       ""},
      {"nested 33 deep in the platforms",
       {{"status", 200},
        {"body", "{\"version\":\"0.8.0\",\"platforms\":{\"x\":" + std::string(31, '[') + std::string(31, ']') + "}}"}},
       "failed to read the update response as JSON: nested deeper than 32 levels",
       ""},
      {"pub_date of 200,000 digits",
       {{"status", 200},
        {"body", Json({{"version", "0.8.0"},
                       {"pub_date", "2026-12-16T09:00:00." + std::string(200000, '1') + "Z"},
                       {"platforms", Json::object()}})
                     .dump()}},
       "the platform `",
       ""},
      {"pub_date of 200,000 digits and no zone",
       {{"status", 200},
        {"body",
         Json({{"version", "0.8.0"}, {"pub_date", std::string(200000, '1')}, {"platforms", Json::object()}}).dump()}},
       "invalid `pub_date`",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set_routes({{kPath, c.route}});
    UpdaterOptions o = options({server_->url(kPath)});
    // A host that never answers ends the check at the check's limit: a short one here.
    if (c.route.contains("hang")) o.check_limits.total_timeout = std::chrono::milliseconds(500);
    Updater u(o);
    if (c.error.empty()) {
      EXPECT_TRUE(u.check().is_null());
    } else {
      try {
        u.check();
        ADD_FAILURE() << "the check succeeded";
      } catch (const shell::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
    }
    if (!c.log.empty()) {
      bool found = false;
      for (const auto& l : log()) found = found || l.rfind(c.log, 0) == 0;
      EXPECT_TRUE(found) << c.log;
    }
  }

  // Kept outside the table because this case needs another address and looks for the connection
  // failure inside the message, not at its start.
  SCOPED_TRACE("refused port");
  Updater u(options({refused_url}));
  try {
    u.check();
    ADD_FAILURE() << "the check succeeded";
  } catch (const shell::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Couldn't connect"), std::string::npos) << e.what();
  }
}

TEST_F(CheckTest, EndpointsAreTriedInOrder) {
  RefusedPort refused;
  const std::string dead = "http://127.0.0.1:" + std::to_string(refused.port()) + "/latest.json";
  const Json good = {{"version", "0.8.0"}, {"platforms", {{kKey, entry()}}}};
  const Json bad = {{"version", "eight"}};
  auto route = [](const Json& body, int status = 200) { return Json{{"status", status}, {"body", body.dump()}}; };
  // All routes are set once, since the rows differ only in which endpoints they list. "/missing"
  // deliberately has none, so asking for it counts as a failed answer.
  server_->set_routes({{"/good", route(good)},
                       {"/bad", route(bad)},
                       {"/error", route(Json::object(), 500)},
                       {"/empty", {{"status", 204}}}});
  // The rows describe what survives from one endpoint to the next. A manifest or a 204 ends the
  // loop at once, and a usable manifest wipes out earlier errors. A bad manifest or a failed
  // connection leaves its error behind, but a 500 leaves none: bad then 500 still reports "invalid
  // version `eight`", and 500 followed by another failed status falls back to the general message.
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    std::string result;  // "update", "null" or the start of the error
  } cases[] = {
      {"500 then a manifest", {server_->url("/error"), server_->url("/good")}, "update"},
      {"refused then a manifest clears the error", {dead, server_->url("/good")}, "update"},
      {"bad manifest then a manifest", {server_->url("/bad"), server_->url("/good")}, "update"},
      {"bad manifest then 500 keeps its error",
       {server_->url("/bad"), server_->url("/error")},
       "invalid version `eight`"},
      {"204 ends the loop", {server_->url("/empty"), server_->url("/good")}, "null"},
      {"a manifest ends the loop", {server_->url("/good"), server_->url("/bad")}, "update"},
      {"500 then refused keeps the transport error", {server_->url("/error"), dead}, "error sending request"},
      {"only failures",
       {server_->url("/error"), server_->url("/missing")},
       "Could not fetch a valid release JSON from the remote"},
      {"no endpoints", {}, "Updater does not have any endpoints set."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built outside the try block, so an empty endpoint list has to pass the constructor and be
    // reported by check() instead.
    Updater u(options(c.endpoints));
    try {
      Json r = u.check();
      // This also catches a row that expected an error but got an answer: "null" or "update" then
      // differs from the error text, so no separate failure call is needed.
      EXPECT_EQ(c.result, r.is_null() ? "null" : "update");
    } catch (const shell::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.result, 0), 0u) << e.what();
    }
  }
}

// Covers the edges of each field: second 60 passes as a leap second but 61 does not, 29 February
// passes in 2024 but not in 2025, and hour 24 and offset +24:00 are refused. A lower-case t or z
// and a space as separator are accepted. One row starts with a full-width digit, which must not
// count as an ASCII one. The very long inputs need an answer without deep recursion.
TEST(ReleaseDate, ReadsRfc3339DatesWithoutPatterns) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"2026-12-16T09:00:00Z", true},       {"2026-12-16t09:00:00z", true},
      {"2026-12-16 09:00:00+09:00", true},  {"2026-12-01T09:30:00.5-03:30", true},
      {"2024-02-29T23:59:60Z", true},       {"2026-12-16T09:00:00." + std::string(200000, '9') + "Z", true},
      {"2025-02-29T00:00:00Z", false},      {"2026-13-01T00:00:00Z", false},
      {"2026-00-01T00:00:00Z", false},      {"2026-04-31T00:00:00Z", false},
      {"2026-12-16T24:00:00Z", false},      {"2026-12-16T09:60:00Z", false},
      {"2026-12-16T09:00:61Z", false},      {"2026-12-16T09:00:00+24:00", false},
      {"2026-12-16T09:00:00+09:60", false}, {"2026-12-16T09:00:00", false},
      {"2026-12-16T09:00:00.Z", false},     {"2026-12-16T09:00:00ZZ", false},
      {"2026-12-16T09:00:00+0900", false},  {"2026-12-16X09:00:00Z", false},
      {"26-12-16T09:00:00Z", false},        {"2026-12-16T9:00:00Z", false},
      {"２026-12-16T09:00:00Z", false},     {"", false},
      {std::string(200000, '1'), false},
  };
  // Only the first 40 characters are printed, as some inputs are 200,000 long.
  for (const Case& c : cases) EXPECT_EQ(shell::updater::is_rfc3339(c.text), c.valid) << c.text.substr(0, 40);
}

TEST(UpdaterEndpoints, OnlySecureOrLoopbackAddressesAreAccepted) {
  const std::string kText = "The configured updater endpoint must use a secure protocol like `https`.";
  struct Case {
    std::string endpoint;
    bool loopback_allowed;
    bool accepted;
  } cases[] = {
      {"https://releases.example.com/storage/v1/object/public/releases//latest.json", false, true},
      {"HTTPS://releases.example.com/latest.json", false, true},
      {"https://releases.example.com/{{target}}/{{arch}}/{{current_version}}", false, true},
      {"http://releases.example.com/latest.json", true, false},
      {"http://127.0.0.1:8788/latest.json", true, true},
      {"http://127.0.0.1:8788/latest.json", false, false},
      {"http://localhost:8788/latest.json", true, false},
      {"http://127.0.0.1.example.com/latest.json", true, false},
      {"http://127.0.0.1@example.com/latest.json", true, false},
      {"ftp://releases.example.com/latest.json", true, false},
      {"file:///tmp/latest.json", true, false},
      {"releases.example.com/latest.json", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    UpdaterOptions o;
    o.endpoints = {c.endpoint};
    o.current_version = "0.7.1";
    o.allow_loopback_http = c.loopback_allowed;
    if (c.accepted) {
      // Construction alone is the test; check() is never called, so the example hosts are not
      // contacted and no limits need setting.
      EXPECT_NO_THROW(Updater{o});
    } else {
      try {
        Updater u(o);
        ADD_FAILURE() << "accepted";
      } catch (const shell::Error& e) {
        // Compared in full, so every refused address, even one without a scheme, must give this
        // same message.
        EXPECT_EQ(std::string(e.what()), kText);
      }
    }
  }
}

}  // namespace
