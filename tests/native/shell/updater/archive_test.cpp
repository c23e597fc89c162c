// Updates delivered as zip archives: the archives are made here with libzip,
// signed with a real minisign key and served by the release-host stand-in.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>

#include "shell/core/error.h"
#include "shell/core/log.h"
#include "shell/updater/archive.h"
#include "shell/updater/updater.h"
#include "tests/native/shell/updater/support.h"

using namespace updater_test;
using shell::Json;
using shell::updater::Updater;
using shell::updater::UpdaterOptions;

namespace {

constexpr const char* kOld = "the running executable, version 0.7.1\n";

// Zeros of a given length behind a prefix, made while libzip compresses them,
// so a huge entry never sits in memory.
struct Generated {
  std::string prefix;
  zip_uint64_t length;
  zip_uint64_t offset = 0;
};

zip_int64_t generated_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* g = static_cast<Generated*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: g->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
      zip_uint64_t n = std::min(len, g->length - g->offset);
      auto* out = static_cast<char*>(data);
      for (zip_uint64_t i = 0; i < n; ++i) {
        zip_uint64_t at = g->offset + i;
        out[i] = at < g->prefix.size() ? g->prefix[at] : '\0';
      }
      g->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = g->length;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete g; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
  }
}

struct ZipEntry {
  std::string name;
  std::string data;            // the content, or the prefix of a generated one
  zip_uint64_t generated = 0;  // >0: the entry is `data` followed by zeros up to this length
  bool folder = false;
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a zip archive of `entries` in this order and returns its bytes.
std::string make_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  // libzip writes no file for an archive without entries: an empty archive is
  // its end record alone.
  if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const ZipEntry& e : entries) {
    zip_int64_t index;
    if (e.folder) {
      index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = e.generated ? zip_source_function(z, generated_source, new Generated{e.data, e.generated})
                                      : zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (index >= 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(z));
  }
  if (zip_close(z) != 0) throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(z));
  return read_file(path);
}

// A small program of this platform that carries the version note of the
// release the tests offer (0.8.0).
std::string release_program() { return read_file(std::string(ZORVI_VERSION_FIXTURES "/version_fixture_0_8_0")); }

std::string foreign_of(std::string elf) {
  Elf64_Ehdr h;
  std::memcpy(&h, elf.data(), sizeof h);
  h.e_machine = h.e_machine == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
  std::memcpy(elf.data(), &h, sizeof h);
  return elf;
}

class ArchiveInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ManifestServer();
    keys_ = new TempDir();
    release_ = new MinisignKey(keys_->path(), "release");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete release_;
    delete keys_;
  }

  void SetUp() override {
    zlog::set_max_level(zlog::Level::Debug);
    // root/ holds the install folder and nothing else, so anything an entry
    // name could make land beside it shows up in root's listing.
    install_dir_ = root_ / "install";
    fs::create_directory(install_dir_);
    target_ = install_dir_ / "zorvi";
    write_file(target_, kOld);
    chmod(target_.c_str(), 0755);
  }

  // Publishes `served` signed with the release key, checks and installs it.
  // Returns "" when installed, else the error.
  std::string install(const std::string& served) {
    write_file(files_ / "to-sign", served);
    std::string signature = release_->sign_file(files_ / "to-sign", false);
    write_file(files_ / "update.zip", served);
    Json manifest = {{"version", "0.8.0"},
                     {"platforms",
                      {{shell::updater::platform_key(),
                        {{"url", server_->url("/files/update.zip")}, {"signature", base64(signature)}}}}}};
    server_->set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                         {"/files/update.zip", {{"file", (files_ / "update.zip").string()}}}});
    UpdaterOptions o;
    o.endpoints = {server_->url("/latest.json")};
    o.pubkey = release_->pubkey_setting();
    o.current_version = "0.7.1";
    o.executable = target_.string();
    o.allow_loopback_http = true;
    o.check_limits = shell::updater::default_check_limits();
    o.download_limits = shell::updater::default_download_limits();
    Updater u(o);
    Json record = u.check();
    if (!record.is_object()) return "no update offered";
    try {
      u.download_and_install(record["rid"].get<std::int64_t>(), nullptr);
      return "";
    } catch (const shell::Error& e) {
      return e.what();
    }
  }

  static ManifestServer* server_;
  static TempDir* keys_;
  static MinisignKey* release_;
  TempDir root_, files_;
  fs::path install_dir_, target_;
};
ManifestServer* ArchiveInstall::server_ = nullptr;
TempDir* ArchiveInstall::keys_ = nullptr;
MinisignKey* ArchiveInstall::release_ = nullptr;

TEST_F(ArchiveInstall, TheFirstProgramOfThisPlatformInTheArchiveIsInstalled) {
  const std::string program = release_program();
  const std::string other_program = release_program() + std::string(4096, '\0');  // other bytes, same release
  ASSERT_FALSE(program.empty());
  const std::string foreign = foreign_of(other_program);
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string installed;
  };
  const Case cases[] = {
      {"the program alone", {{"zorvi", program}}, program},
      {"in a sub-folder, after other files",
       {{"README.txt", "read me\n"},
        {"zorvi-0.8.0/", "", 0, true},
        {"zorvi-0.8.0/LICENSE", "licence text"},
        {"zorvi-0.8.0/bin/zorvi", program}},
       program},
      {"the first of two programs", {{"a/first", program}, {"b/second", other_program}}, program},
      {"after one of another architecture", {{"arm/zorvi", foreign}, {"x/zorvi", other_program}}, other_program},
      {"after an entry that climbs out", {{"../zorvi", other_program}, {"zorvi", program}}, program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(target_, kOld);
    EXPECT_EQ(install(make_zip(files_ / "made.zip", c.entries)), "");
    EXPECT_TRUE(read_file(target_) == c.installed) << "the target is not the archive's program";
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(names_in(install_dir_), std::vector<std::string>{"zorvi"});
    EXPECT_EQ(root_.entries(), std::vector<std::string>{"install"});
  }
}

TEST_F(ArchiveInstall, ArchivesWithoutAUsableProgramInstallNothing) {
  const std::string program = release_program();
  constexpr zip_uint64_t kBomb = shell::updater::kMaxProgramBytes + 1024 * 1024;
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string error;
  };
  const Case cases[] = {
      {"no program",
       {{"README.txt", "read me\n"}, {"bin/", "", 0, true}, {"bin/run.sh", "#!/bin/sh\n"}},
       "binary for the current target not found in the archive"},
      {"empty archive", {}, "binary for the current target not found in the archive"},
      {"only a program of another architecture",
       {{"zorvi", foreign_of(program)}},
       "binary for the current target not found in the archive"},
      {"programs whose names climb out or are absolute",
       {{"../zorvi", program}, {"bin/../../zorvi", program}, {"/tmp/zorvi", program}, {"..\\zorvi", program}},
       "binary for the current target not found in the archive"},
      {"a program larger than the cap (a zip bomb)",
       {{"zorvi", program.substr(0, 4096), kBomb}},
       "the update archive entry zorvi is larger than the limit of 536870912 bytes"},
      // The program it holds is checked like a bare download.
      {"a program of an older release",
       {{"zorvi", read_file(std::string(ZORVI_VERSION_FIXTURES "/version_fixture_0_7_0"))}},
       "update version mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(target_, kOld);
    std::string zip = make_zip(files_ / "made.zip", c.entries);
    EXPECT_EQ(install(zip), c.error);
    EXPECT_TRUE(read_file(target_) == kOld) << "the target changed";
    EXPECT_EQ(names_in(install_dir_), std::vector<std::string>{"zorvi"});
    EXPECT_EQ(root_.entries(), std::vector<std::string>{"install"});
  }
}

// The sizes an archive states are not trusted: an entry that says it is small
// is still read no further than the limit.
TEST(UpdateArchive, AnEntryLargerThanItClaimsStopsAtTheLimit) {
  TempDir dir;
  const std::string program = read_file("/usr/bin/true");
  const std::string big = program + std::string(2 * 1024 * 1024, 'x');
  std::string zip = make_zip(dir / "a.zip", {{"zorvi", big}});
  // Both headers claim 64 KiB: the local header's size field at 22, and the
  // central directory record's at 24 from its signature.
  const std::uint32_t claimed = 64 * 1024;
  std::memcpy(zip.data() + 22, &claimed, 4);
  std::size_t central = zip.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  std::memcpy(zip.data() + central + 24, &claimed, 4);

  EXPECT_THROW(shell::updater::program_from_download(bytes_of(zip), 1024 * 1024), shell::Error);
  // Read whole, it is taken (the limit and not the claim decides).
  std::string honest = make_zip(dir / "b.zip", {{"zorvi", big}});
  auto got = shell::updater::program_from_download(bytes_of(honest), 4 * 1024 * 1024);
  EXPECT_TRUE(std::string(got.begin(), got.end()) == big);
  EXPECT_THROW(shell::updater::program_from_download(bytes_of(honest), 1024 * 1024), shell::Error);
}

TEST(UpdateArchive, WhatIsNeitherAProgramNorAZipIsRefused) {
  const std::pair<const char*, std::string> refused[] = {
      {"text", "hello"},
      {"zip signature alone", std::string("PK\x03\x04", 4)},
      {"truncated empty archive", std::string("PK\x05\x06", 4)},
      {"Windows executable", "MZ" + std::string(100, '\0')},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    try {
      shell::updater::program_from_download(bytes_of(bytes));
      ADD_FAILURE() << "accepted";
    } catch (const shell::Error& e) {
      std::string what = e.what();
      EXPECT_TRUE(what == "invalid updater binary format" || what.rfind("failed to open the update archive", 0) == 0)
          << what;
    }
  }
}

}  // namespace
