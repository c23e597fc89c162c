// The program's own folders made the user's alone: what each entry's mode
// becomes, and what is left as it was (what a link leads to).
#include "shell/core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/native/support/scoped_env.h"
#include "tests/native/support/temp_dir.h"

namespace {

constexpr const char* kId = "io.zorvi.app";

using zorvi::testing::ScopedEnv;

struct Entry {
  std::string path;  // below the temporary folder
  bool folder;
  mode_t before;
  mode_t after;
};

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(AppFolders, MadePrivateWithWhatIsBelowThem) {
  zorvi::testing::TempDir dir("zorvi-paths");
  ScopedEnv home("HOME", dir.text("home"));
  ScopedEnv config("XDG_CONFIG_HOME", dir.text("config"));  // missing: made 0700, parents too
  ScopedEnv data("XDG_DATA_HOME", dir.text("data"));
  ScopedEnv cache("XDG_CACHE_HOME", dir.text("cache"));
  const std::string app_data = dir.text("data/") + kId;

  const std::vector<Entry> entries = {
      {"data", true, 0755, 0755},  // above the program's folder: left as it is
      {std::string("data/") + kId, true, 0755, 0700},
      {std::string("data/") + kId + "/webview", true, 0777, 0700},
      {std::string("data/") + kId + "/webview/local.sqlite", false, 0666, 0600},
      {std::string("data/") + kId + "/logs", true, 0750, 0700},
      {std::string("data/") + kId + "/logs/zorvi.log", false, 0640, 0600},
      {std::string("data/") + kId + "/read-only", false, 0444, 0400},
      {std::string("data/") + kId + "/private", false, 0600, 0600},
      {"elsewhere", true, 0755, 0755},
      {"elsewhere/notes.md", false, 0644, 0644},
      // The cache folder is a link to a folder of the user's elsewhere: what it leads to is made private.
      {"cache-target", true, 0755, 0700},
      {"cache-target/file", false, 0644, 0600},
  };
  for (const Entry& e : entries) {
    const std::string p = dir.text(e.path);
    if (e.folder)
      ASSERT_TRUE(std::filesystem::create_directories(p) || std::filesystem::is_directory(p)) << p;
    else
      std::ofstream(p) << "x";
  }
  ASSERT_EQ(mkdir(dir.text("cache").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.text("cache-target").c_str(), (dir.text("cache/") + kId).c_str()), 0);
  // A link below the program's folder to a file outside it: the file keeps its mode.
  ASSERT_EQ(symlink(dir.text("elsewhere/notes.md").c_str(), (app_data + "/webview/link").c_str()), 0);
  for (const Entry& e : entries) ASSERT_EQ(chmod(dir.text(e.path).c_str(), e.before), 0) << e.path;

  shell::paths::make_app_folders_private(kId);

  for (const Entry& e : entries) EXPECT_EQ(mode_of(dir.text(e.path)), e.after) << e.path;
  EXPECT_EQ(mode_of(dir.text("config")), 0700u);
  EXPECT_EQ(mode_of(dir.text("config/") + kId), 0700u);
}

}  // namespace
