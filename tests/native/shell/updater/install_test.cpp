/*
 * Drives an Updater end to end against a local HTTP server. A fixture test publishes a manifest
 * and a served file, calls check() for a record and hands its rid to download_and_install(), then
 * judges the result from the error text, the target's bytes and the list of names in the install
 * folder. The server and the two signing keys are shared by the suite, while the folders and the
 * old program are made anew for each test, so routes must be published before check() is called.
 * Two further tests skip the server and feed patched bytes straight to the version-note reader and
 * the executable check.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "shell/core/error.h"
#include "shell/core/log.h"
#include "shell/updater/install.h"
#include "shell/updater/updater.h"
#include "shell/updater/version_note.h"
#include "tests/native/shell/updater/support.h"

using namespace updater_test;
using shell::Json;
using shell::updater::Updater;
using shell::updater::UpdaterOptions;

namespace {

// Taken from the updater itself, so the manifest built in publish() has an entry for whichever
// platform the tests run on.
const std::string kKey = shell::updater::platform_key();
// Plain text, not an executable: it is compared byte for byte to see whether the target was
// replaced, so it has to differ from whatever is served.
constexpr const char* kOld = "the running executable, version 0.7.1\n";

// A real executable of this platform carrying the version note `version`
// ("none": no note), grown so the download takes several chunks.
std::string versioned_elf(const std::string& version) {
  // Dots become underscores to form the fixture's file name: "0.8.0" reads version_fixture_0_8_0,
  // and "none", having no dot, reads version_fixture_none.
  std::string name = version;
  for (char& c : name)
    if (c == '.') c = '_';
  // The zeros follow the end of the ELF image, so the offsets in its headers stay valid. They also
  // put the payload above the 100000-byte cap that one of the refusal cases sets.
  return read_file(std::string(ZORVI_VERSION_FIXTURES "/version_fixture_") + name) + std::string(300000, '\0');
}
std::string native_elf() { return versioned_elf("0.8.0"); }

// Keeps what is served or signed in files_, apart from install_dir_, which holds just the target.
// A listing of {"zorvi"} after an install therefore proves that no temporary file was left behind.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ManifestServer();
    keys_ = new TempDir();
    release_ = new MinisignKey(keys_->path(), "release");
    other_ = new MinisignKey(keys_->path(), "other");
  }
  static void TearDownTestSuite() {
    // The folder keys_ goes last because both keys were made inside it.
    delete server_;
    delete release_;
    delete other_;
    delete keys_;
  }

  void SetUp() override {
    zlog::set_max_level(zlog::Level::Debug);
    target_ = install_dir_ / "zorvi";
    write_file(target_, kOld);
    // Set explicitly so the mode does not depend on the umask; the replacement test expects 0755
    // on the new file as well.
    chmod(target_.c_str(), 0755);
    payload_ = native_elf();
    ASSERT_FALSE(payload_.empty());
  }

  // Settings of an updater that runs as 0.7.1, so the default offer of 0.8.0 counts as newer.
  // Tests change limits or the version on the returned object before they build an Updater from
  // it.
  UpdaterOptions options(const std::string& executable) const {
    UpdaterOptions o;
    o.endpoints = {server_->url("/latest.json")};
    o.pubkey = release_->pubkey_setting();
    o.current_version = "0.7.1";
    o.executable = executable;
    o.allow_loopback_http = true;
    o.check_limits = shell::updater::default_check_limits();
    o.download_limits = shell::updater::default_download_limits();
    return o;
  }

  // Serves `served` as the update file with `signature` (the signature file's
  // text) in the manifest, at `url` (the stand-in's own file path by default).
  void publish(const std::string& served, const std::string& signature, Json file_route = nullptr, std::string url = "",
               const std::string& version = "0.8.0") {
    // The file is written whatever the route says, at one fixed path, so a second publish()
    // replaces the content. The name keeps its 0.8.0 even when the manifest offers another
    // version.
    write_file(files_ / "zorvi-0.8.0", served);
    if (file_route.is_null()) file_route = {{"file", (files_ / "zorvi-0.8.0").string()}};
    if (url.empty()) url = server_->url("/files/zorvi-0.8.0");
    // The manifest holds base64 of the whole signature file, so callers pass the plain text and
    // can damage it beforehand.
    Json manifest = {{"version", version}, {"platforms", {{kKey, {{"url", url}, {"signature", base64(signature)}}}}}};
    // Both routes are set in one call. A later publish() can thus change how the download behaves
    // while a record from an earlier check() stays in use, which the retry test depends on.
    server_->set_routes({{"/latest.json", {{"body", manifest.dump()}}}, {"/files/zorvi-0.8.0", file_route}});
  }

  // Signs a scratch copy, separate from the served file, so a test can pair a signature with
  // content it was not made for.
  std::string sign(const std::string& content, const MinisignKey& key, bool legacy = false) {
    write_file(files_ / "to-sign", content);
    return key.sign_file(files_ / "to-sign", legacy);
  }

  static ManifestServer* server_;
  static TempDir* keys_;
  static MinisignKey* release_;
  static MinisignKey* other_;
  TempDir install_dir_, files_;
  fs::path target_;
  std::string payload_;
};
ManifestServer* InstallTest::server_ = nullptr;
TempDir* InstallTest::keys_ = nullptr;
MinisignKey* InstallTest::release_ = nullptr;
MinisignKey* InstallTest::other_ = nullptr;

TEST_F(InstallTest, SignedExecutableReplacesTheTarget) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "pre-hashed signature");
    // The previous round left the update in place; without putting the old program back, the
    // second signature kind could pass on the first one's result.
    write_file(target_, kOld);
    publish(payload_, sign(payload_, *release_, legacy));
    Updater u(options(target_.string()));
    Json record = u.check();
    ASSERT_TRUE(record.is_object());
    std::vector<Json> events;
    u.download_and_install(record["rid"].get<std::int64_t>(), [&](const Json& e) { events.push_back(e); });

    // Compared inside EXPECT_TRUE so that a failure prints the short message instead of two
    // contents of more than 300000 bytes.
    EXPECT_TRUE(read_file(target_) == payload_) << "the target is not the update";
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps the setuid, setgid and sticky bits, so an extra
    // bit on the new file would fail here too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});

    // The announced length first, then the chunks, which add up to it.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], Json({{"event", "started"}, {"content_length", payload_.size()}}));
    std::size_t total = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "progress");
      total += events[i]["chunk_length"].get<std::size_t>();
    }
    EXPECT_EQ(total, payload_.size());

    // check() fetched the manifest earlier, so the last request the server saw is the download.
    Json request = server_->requests().back();
    EXPECT_EQ(request["path"], "/files/zorvi-0.8.0");
    EXPECT_EQ(request["headers"]["accept"], "application/octet-stream");
  }
}

// Each case breaks one thing and keeps the rest valid. check() must still hand out a record, so
// the failure has to come from download_and_install(), and the old program must survive it
// unchanged.
TEST_F(InstallTest, NothingIsWrittenUnlessEveryCheckPasses) {
  std::string good_sig = sign(payload_, *release_);
  std::string flipped = payload_;
  // One bit in the middle changes while the size and the ELF header stay the same, which leaves
  // the signature to catch it.
  flipped[payload_.size() / 2] ^= 0x40;
  // The search includes the newline because "untrusted comment: " on the first line also contains
  // the words searched for. The offset 18 is that newline plus the 17 characters of "trusted
  // comment: ", so the "x" lands at the start of the comment's text.
  std::string edited_comment = good_sig;
  // The signed comment, not the untrusted one above it.
  edited_comment.insert(edited_comment.find("\ntrusted comment: ") + 18, "x");
  // The cut takes the final newline and 19 of the last line's 88 base64 characters. The 69 that
  // remain are not a multiple of four, so decoding fails before any signature is compared.
  std::string truncated = good_sig.substr(0, good_sig.size() - 20) + "\n";
  std::string script = "#!/bin/sh\necho installed\n";
  std::string foreign = payload_;
  {
    // Copied out and back with memcpy, since the string's bytes cannot portably be accessed
    // through an Elf64_Ehdr pointer.
    Elf64_Ehdr h;
    std::memcpy(&h, foreign.data(), sizeof h);
    // Writes the other one of the two machines, so the file is foreign on an x86-64 build and on
    // an arm64 build alike.
    h.e_machine = h.e_machine == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
    std::memcpy(foreign.data(), &h, sizeof h);
  }
  std::string elf32 = payload_;
  // Changes the class byte alone. The remaining header keeps its 64-bit layout, so the refusal has
  // to come from that byte.
  elf32[EI_CLASS] = ELFCLASS32;
  std::string shared_object_header = payload_.substr(0, 64);  // a header with nothing behind it

  // `error` is the start of the expected text, not the whole. A null `route` serves the file as
  // usual, an empty `url` means the server's own address and a `max_bytes` of 0 keeps the default
  // cap.
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string error;
    Json route = nullptr;
    std::string url = "";
    std::size_t max_bytes = 0;
  };
  // The script, the foreign and 32-bit programs and the empty file carry valid signatures from the
  // release key, so they get past verification and must be stopped by the format check. The
  // localhost case shows that the exception for loopback http, though switched on in options(),
  // does not extend to that host name.
  const Case cases[] = {
      {"signed by another key", payload_, sign(payload_, *other_), "the signature was made with a different key"},
      {"one flipped byte", flipped, good_sig, "signature verification failed: the file does not match"},
      {"edited trusted comment", payload_, edited_comment, "signature verification failed: the trusted comment"},
      {"truncated signature", payload_, truncated, "failed to decode base64"},
      {"signed shell script", script, sign(script, *release_), "invalid updater binary format"},
      {"signed executable of another architecture", foreign, sign(foreign, *release_), "invalid updater binary format"},
      {"signed 32-bit executable", elf32, sign(elf32, *release_), "invalid updater binary format"},
      {"signed empty file", "", sign("", *release_), "invalid updater binary format"},
      {"download 404", payload_, good_sig, "Download request failed with status: 404 Not Found", {{"status", 404}}},
      {"download 500",
       payload_,
       good_sig,
       "Download request failed with status: 500 Internal Server Error",
       {{"status", 500}, {"body", "boom"}}},
      {"download stalls", payload_, good_sig, "error sending request for url", Json{{"file", ""}, {"stallAfter", 0}}},
      // A signed address carries its token in the query: the text names the
      // address without query and fragment.
      {"download refused, address with a token", payload_, good_sig,
       "error sending request for url (http://127.0.0.1:1/files/zorvi-0.8.0): ", nullptr,
       "http://127.0.0.1:1/files/zorvi-0.8.0?token=secret-download-token#part"},
      {"download larger than the cap", payload_, good_sig, "the response is larger than the limit", nullptr, "",
       100000},
      {"plain http to another host", payload_, good_sig,
       "The update download URL must use a secure protocol like `https`.", nullptr, "http://localhost:9/zorvi"},
      {"file address", payload_, good_sig, "The update download URL must use a secure protocol like `https`.", nullptr,
       "file:///usr/bin/true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(target_, kOld);
    Json route = c.route;
    // An empty "file" in a case just marks the route as one that serves the file; the path is
    // filled in here. The 404 and 500 routes have no such key and are left alone.
    if (route.is_object() && route.contains("file")) route["file"] = (files_ / "zorvi-0.8.0").string();
    publish(c.served, c.signature, route, c.url);
    UpdaterOptions o = options(target_.string());
    if (c.max_bytes) o.download_limits.max_bytes = c.max_bytes;
    // A download that stalls ends at the download's idle limit: a short one here.
    if (route.is_object() && route.contains("stallAfter")) o.download_limits.idle_timeout = std::chrono::seconds(1);
    Updater u(o);
    Json record = u.check();
    ASSERT_TRUE(record.is_object());
    try {
      u.download_and_install(record["rid"].get<std::int64_t>(), nullptr);
      ADD_FAILURE() << "installed";
    } catch (const shell::Error& e) {
      // rfind with position 0 can match only at the start, so this is a prefix test and the
      // details after the prefix may vary.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find("secret-download-token"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(read_file(target_) == kOld) << "the target changed";
    EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});
  }
  (void)shared_object_header;
}

// The version inside the file decides, not the manifest's word for it.
TEST_F(InstallTest, EmbeddedVersionMustMatchTheReleaseAndBeNewer) {
  // The files are properly signed and each offer is higher than the running version, so check()
  // gives a record and only the version inside can cause a refusal. An equal number is not enough:
  // a file that says 0.7.1 is refused for an offer of v0.7.1+rebuild.
  struct Case {
    const char* name;
    std::string file_version;  // of the signed file served
    std::string offered;       // the manifest's version
    std::string running;
    bool installs;
  } cases[] = {
      {"the release it says it is", "0.8.0", "0.8.0", "0.7.1", true},
      {"older build called newer", "0.7.1", "0.9.0", "0.8.0", false},
      {"older build under the offered version", "0.7.0", "0.8.0", "0.7.1", false},
      {"newer build under another version", "0.9.0", "0.8.0", "0.7.1", false},
      {"the running version again", "0.7.1", "v0.7.1+rebuild", "0.7.0", false},
      {"no version inside", "none", "0.8.0", "0.7.1", false},
      {"offered as a higher version than it is", "0.8.0", "0.9.0", "0.7.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(target_, kOld);
    std::string served = versioned_elf(c.file_version);
    publish(served, sign(served, *release_), nullptr, "", c.offered);
    UpdaterOptions o = options(target_.string());
    o.current_version = c.running;
    Updater u(o);
    Json record = u.check();
    ASSERT_TRUE(record.is_object()) << record.dump();
    try {
      u.download_and_install(record["rid"].get<std::int64_t>(), nullptr);
      // Reached only when nothing was thrown, so a case that should be refused fails here, and one
      // that should install but throws fails in the handler.
      EXPECT_TRUE(c.installs) << "installed";
      EXPECT_TRUE(read_file(target_) == served) << "the target is not the update";
    } catch (const shell::Error& e) {
      EXPECT_FALSE(c.installs) << e.what();
      EXPECT_STREQ(e.what(), "update version mismatch");
      EXPECT_TRUE(read_file(target_) == kOld) << "the target changed";
    }
    EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});
  }
}

TEST(VersionNote, ReadsTheNoteAndNothingFromMalformedFiles) {
  std::string good = read_file(std::string(ZORVI_VERSION_FIXTURES "/version_fixture_0_8_0"));
  EXPECT_EQ(shell::updater::embedded_version(bytes_of(good)), "0.8.0");
  // The program itself carries its own version.
  EXPECT_EQ(shell::updater::embedded_version(bytes_of(read_file(std::string(ZORVI_BINARY_DIR "/zorvi")))),
            std::string(ZORVI_TEST_PROGRAM_VERSION));
  Elf64_Ehdr h;
  std::memcpy(&h, good.data(), sizeof h);
  // Starts from the untouched header on each call and patches a fresh copy of the file, so the
  // edits of different cases never add up.
  auto with_header = [&](auto edit) {
    Elf64_Ehdr e = h;
    edit(e);
    std::string s = good;
    std::memcpy(s.data(), &e, sizeof e);
    return s;
  };
  // The reader must return nullopt instead of reading outside the bytes. An e_shoff of ~0ull - 8
  // is 2^64 - 9; adding one 64-byte entry wraps round to 55, so a bounds check by plain addition
  // would accept it. The cut at e_shoff + 10 leaves less than one entry of the table.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no note", read_file(std::string(ZORVI_VERSION_FIXTURES "/version_fixture_none"))},
      {"empty", ""},
      {"header only", good.substr(0, sizeof h)},
      {"cut before the section table", good.substr(0, static_cast<std::size_t>(h.e_shoff) + 10)},
      {"section table past the end", with_header([](Elf64_Ehdr& e) { e.e_shoff = ~0ull - 8; })},
      {"wrong section entry size", with_header([](Elf64_Ehdr& e) { e.e_shentsize = 12; })},
      {"not ELF", "MZ" + good.substr(2)},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::updater::embedded_version(bytes_of(c.bytes)), std::nullopt) << c.name;
}

// A download that trickles, is cut, outlasts its deadline or has no length and
// no end fails, leaves nothing beside the program and lets go of the
// installation: the same update then installs from a good answer.
TEST_F(InstallTest, DownloadsThatDoNotEndWellFailAndARetryInstalls) {
  const std::string sig = sign(payload_, *release_);
  struct Case {
    const char* name;
    Json route;
    std::string error;
  } cases[] = {
      {"a byte a second", {{"trickle", 1}}, "error sending request for url"},
      {"fast enough, but past the deadline", {{"trickle", 400}}, "error sending request for url"},
      {"cut after 1000 bytes", {{"cutAfter", 1000}}, "error sending request for url"},
      {"no length and no end in sight",
       {{"noLength", true}, {"repeat", 1000}},
       "the response is larger than the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(target_, kOld);
    Json route = c.route;
    route["file"] = (files_ / "zorvi-0.8.0").string();
    publish(payload_, sig, route);
    UpdaterOptions o = options(target_.string());
    // A rate of 1 falls below this floor of 200, while 400 stays above it. At 400 bytes a second
    // the 300000 bytes of padding alone would need 750 seconds, so that case ends at the
    // 1.5-second deadline. The retry runs under the same limits.
    o.download_limits.min_bytes_per_second = 200;
    o.download_limits.total_timeout = std::chrono::milliseconds(1500);
    // Four times the payload leaves room for the retry, while 1000 repeats of the file without a
    // stated length run past it.
    o.download_limits.max_bytes = 4 * payload_.size();
    Updater u(o);
    Json record = u.check();
    ASSERT_TRUE(record.is_object());
    std::vector<std::string> beside;  // what the folder held while bytes came in
    std::uintmax_t written = 0;       // and how much of them its download file held
    try {
      u.download_and_install(record["rid"].get<std::int64_t>(), [&](const Json& e) {
        // Looks at the folder on the first progress event only; after that `beside` is filled and
        // later events return at once.
        if (e["event"] != "progress" || !beside.empty()) return;
        beside = install_dir_.entries();
        // The listing is sorted and a dot comes before "z", so the download file is at index 0.
        // The size test keeps that index valid; the count itself is asserted after the call.
        if (beside.size() == 2) written = fs::file_size(install_dir_ / beside[0]);
      });
      ADD_FAILURE() << "installed";
    } catch (const shell::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    // The bytes went to a hidden file beside the program, which is gone now.
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(beside[0].rfind(".zorvi.download-", 0), 0u) << beside[0];
    EXPECT_GT(written, 0u);
    EXPECT_TRUE(read_file(target_) == kOld) << "the target changed";
    EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});

    publish(payload_, sig);
    // The same Updater and rid are used with no new check(), so a failed download must not use up
    // the record.
    u.download_and_install(record["rid"].get<std::int64_t>(), nullptr);
    EXPECT_TRUE(read_file(target_) == payload_) << "the retry did not install";
    EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});
  }
}

// While one installation runs, another one fails at once rather than waiting.
TEST_F(InstallTest, ASecondInstallationMeanwhileFailsAtOnce) {
  // The answer stalls after 10 bytes, which keeps the first installation busy while the second is
  // tried.
  publish(payload_, sign(payload_, *release_), Json{{"file", (files_ / "zorvi-0.8.0").string()}, {"stallAfter", 10}});
  UpdaterOptions o = options(target_.string());
  Updater u(o);
  const std::int64_t rid = u.check()["rid"].get<std::int64_t>();
  std::promise<void> started;
  std::thread first([&] {
    EXPECT_THROW(u.download_and_install(rid,
                                        [&](const Json& e) {
                                          if (e["event"] == "started") started.set_value();
                                        }),
                 shell::Error);
  });
  // Waits for the first call's "started" event, which shows that it already holds the
  // installation. Without this the main thread could get in first and the roles would be reversed.
  started.get_future().wait();
  try {
    u.download_and_install(rid, nullptr);
    ADD_FAILURE() << "installed";
  } catch (const shell::Error& e) {
    EXPECT_STREQ(e.what(), "failed to install the update: another installation is running");
  }
  // The thread uses `u` and `started` by reference, so it must end before they go out of scope. It
  // does so once the stalled download reaches its idle limit.
  first.join();
  EXPECT_TRUE(read_file(target_) == kOld);
}

// Files that installs cut short left beside the program (the program ended
// mid-way) go when the updater starts; nothing else there is touched.
TEST_F(InstallTest, LeftoversOfCutInstallsAreRemoved) {
  // The two names that must go have a leading dot, the program's name, "update-" or "download-"
  // and six more characters. Each kept neighbour differs in one respect: seven characters, no dot,
  // another program's name, a symbolic link, a folder.
  const std::string kept[] = {"zorvi",
                              ".zorvi.update-toolong",
                              "zorvi.update-a1B2c3",
                              ".other.update-a1B2c3",
                              ".zorvi.update-lnk123",
                              ".zorvi.update-dir123"};
  write_file(install_dir_ / ".zorvi.update-a1B2c3", "old copy");
  write_file(install_dir_ / ".zorvi.download-Zz9Yy8", "part of a download");
  write_file(install_dir_ / ".zorvi.update-toolong", "x");
  write_file(install_dir_ / "zorvi.update-a1B2c3", "x");
  write_file(install_dir_ / ".other.update-a1B2c3", "x");
  fs::create_symlink(files_.path() / "elsewhere", install_dir_ / ".zorvi.update-lnk123");
  fs::create_directory(install_dir_ / ".zorvi.update-dir123");
  // Constructing the Updater is all it takes; neither check() nor an installation is called.
  Updater u(options(target_.string()));
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(install_dir_.entries(), expected);
}

// No check() has run on this Updater, so no record stands behind the number.
TEST_F(InstallTest, UnknownHandleIsRefused) {
  Updater u(options(target_.string()));
  try {
    u.download_and_install(99, nullptr);
    ADD_FAILURE() << "installed";
  } catch (const shell::Error& e) {
    EXPECT_STREQ(e.what(), "resource id 99 is invalid");
  }
}

TEST_F(InstallTest, FailedReplacementLeavesNoFileBehind) {
  // The target is a folder: the rename fails after the new file was written.
  fs::remove(target_);
  // On POSIX a file cannot be renamed over a folder, even an empty one. Signature, format and
  // version are all good here, so the failure comes at the last step, when there is a written file
  // to clean up.
  fs::create_directory(target_);
  publish(payload_, sign(payload_, *release_));
  Updater u(options(target_.string()));
  Json record = u.check();
  EXPECT_THROW(u.download_and_install(record["rid"].get<std::int64_t>(), nullptr), shell::Error);
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_EQ(install_dir_.entries(), std::vector<std::string>{"zorvi"});
}

// Relies on /usr/bin/true being a native executable. That is asserted first, as the refusals would
// prove nothing if the unpatched file were refused too.
TEST(NativeExecutable, RecognisesOnlyThisPlatformsExecutables) {
  std::string elf = read_file("/usr/bin/true");
  ASSERT_TRUE(shell::updater::is_native_executable(bytes_of(elf)));
  // Overwrites as many bytes as it is given, so the length and the later offsets stay the same.
  auto patched = [&](std::size_t offset, std::string bytes) {
    std::string s = elf;
    s.replace(offset, bytes.size(), bytes);
    return s;
  };
  // 40 bytes are fewer than the 64 of an ELF header. The type values are little-endian, 01 00 for
  // a relocatable object and 04 00 for a core file, and need the explicit length 2 because a plain
  // literal would end at the zero byte.
  const std::pair<const char*, std::string> refused[] = {
      {"too short", elf.substr(0, 40)},
      {"bad magic", patched(1, "ELG")},
      {"big endian", patched(EI_DATA, std::string(1, ELFDATA2MSB))},
      {"relocatable object", patched(offsetof(Elf64_Ehdr, e_type), std::string("\x01\x00", 2))},
      {"core file", patched(offsetof(Elf64_Ehdr, e_type), std::string("\x04\x00", 2))},
      {"no entry point", patched(offsetof(Elf64_Ehdr, e_entry), std::string(8, '\0'))},
      {"Windows executable", "MZ" + elf.substr(2)},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(shell::updater::is_native_executable(bytes_of(bytes)));
  }
}

}  // namespace
