// Where the lock and the socket live: a runtime folder no other user may
// enter, never a folder someone else could have prepared.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "shell/single_instance/single_instance.h"
#include "tests/native/support/temp_dir.h"

namespace si = shell::single_instance;

namespace {

// One state of the file system and environment, with the folder that should be chosen in it.
struct FolderCase {
  const char* name;
  // Prepares the case in `scratch`; returns the XDG_RUNTIME_DIR to set ("" unsets it).
  std::function<std::string(const std::string& scratch, const std::string& fallback)> prepare;
  // Xdg means the very path that prepare returned, Fallback the folder under the temp directory,
  // and None an empty result.
  enum { Xdg, Fallback, None } expected;
};

// Gives each case its own scratch folder and fallback path, and puts XDG_RUNTIME_DIR back
// afterwards, because the variable belongs to the whole process.
class RuntimeFolder : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    temp_.emplace("zorvi-rt");
    scratch_ = temp_->text();
    // An identifier of this test alone, so that the fallback folder is ours.
    id_ = "io.zorvi.test" + scratch_.substr(scratch_.rfind('-'));
    // Must be spelled as runtime_folder spells it, since cases prepare this path in advance. With
    // id io.zorvi.test-x1, uid 1000 and /tmp it is /tmp/io.zorvi.test-x1-1000.
    fallback_ = std::string(g_get_tmp_dir()) + "/" + id_ + "-" + std::to_string(geteuid());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because a later setenv may invalidate the pointer; had_ tells an unset variable from
    // an empty one.
    saved_ = old ? old : "";
    had_ = old != nullptr;
  }
  void TearDown() override {
    if (had_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    // The fallback may be a symlink, a folder or absent. unlink removes only a link, rmdir only an
    // empty folder, and the call that does not fit fails harmlessly.
    unlink(fallback_.c_str());
    rmdir(fallback_.c_str());
    temp_.reset();
  }
  std::optional<zorvi::testing::TempDir> temp_;
  std::string scratch_, id_, fallback_, saved_;
  bool had_ = false;
};

TEST_P(RuntimeFolder, PicksAPrivateFolder) {
  const FolderCase& c = GetParam();
  // Has to run before runtime_folder, which must meet the prepared state.
  std::string xdg = c.prepare(scratch_, fallback_);
  if (xdg.empty())
    unsetenv("XDG_RUNTIME_DIR");
  else
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);

  std::string got = si::runtime_folder(id_);
  switch (c.expected) {
    case FolderCase::Xdg: EXPECT_EQ(got, xdg); break;
    case FolderCase::Fallback: {
      ASSERT_EQ(got, fallback_);
      struct stat st {};
      // lstat does not follow links, so a symlink to a private folder would fail the check below.
      ASSERT_EQ(lstat(got.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(st.st_uid, geteuid());
      break;
    }
    case FolderCase::None: EXPECT_EQ(got, ""); break;
  }
}

std::string made(const std::string& path, mode_t mode) {
  // The umask can clear bits from mkdir's mode (0777 under umask 022 gives 0755), so chmod sets
  // the exact mode.
  mkdir(path.c_str(), mode);
  chmod(path.c_str(), mode);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeFolder,
    ::testing::Values(FolderCase{"private_xdg",
                                 [](const std::string& s, const std::string&) { return made(s + "/run", 0700); },
                                 FolderCase::Xdg},
                      FolderCase{"xdg_others_may_enter",
                                 [](const std::string& s, const std::string&) { return made(s + "/run", 0755); },
                                 FolderCase::Fallback},
                      FolderCase{"xdg_missing", [](const std::string& s, const std::string&) { return s + "/none"; },
                                 FolderCase::Fallback},
                      FolderCase{"xdg_unset", [](const std::string&, const std::string&) { return std::string(); },
                                 FolderCase::Fallback},
                      FolderCase{"xdg_relative",
                                 [](const std::string&, const std::string&) { return std::string("run"); },
                                 FolderCase::Fallback},
                      FolderCase{"fallback_prepared_open_to_others",
                                 [](const std::string&, const std::string& f) {
                                   made(f, 0777);
                                   // Leaves the variable unset, so that the choice rests on the
                                   // fallback alone.
                                   return std::string();
                                 },
                                 FolderCase::None},
                      FolderCase{"fallback_is_a_symlink",
                                 [](const std::string& s, const std::string& f) {
                                   // The target is private and our own, which leaves the link
                                   // itself as the only reason to refuse.
                                   made(s + "/elsewhere", 0700);
                                   (void)symlink((s + "/elsewhere").c_str(), f.c_str());
                                   return std::string();
                                 },
                                 FolderCase::None}),
    [](const ::testing::TestParamInfo<FolderCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
