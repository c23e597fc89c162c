// The file-system scope built from the program's own capability, with HOME and
// the XDG folders in a temporary folder.
#include <gtest/gtest.h>

#include "shell/fs/scope.h"
#include "src/app_context.h"
#include "tests/native/shell/fs/fs_fixture.h"

namespace {

using shell::fs::Scope;

class ScopeTest : public fstest::TempRoot {
 protected:
  void SetUp() override {
    TempRoot::SetUp();
    skipped = scope.set_patterns(zorvi::main_capability().fs_scope, shell::fs::standard_variables("io.zorvi.app"));
  }
  Scope scope;
  std::vector<std::string> skipped;
};

TEST_F(ScopeTest, EveryCapabilityEntryResolves) { EXPECT_TRUE(skipped.empty()); }

TEST_F(ScopeTest, AllowsAndRefusesByTheCapabilitysReach) {
  const std::string app = root + "/data/io.zorvi.app";
  const std::string cfg = root + "/config/io.zorvi.app";
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {home, true},
      {home + "/", true},
      {home + "/Documents/notes/2024/deep/a.json", true},
      // "*" and "**" never match a leading dot: dot-files need an entry that names them
      {home + "/.hidden/file.md", false},
      {home + "/.bashrc", false},
      {home + "/.config/autostart/x.desktop", false},
      {home + "/Documents/.git/config", false},
      {home + "/Documents/notes/.draft.md", false},
      {home + "/Documents/notes/draft.md", true},
      {home + "/Documents/notes.d/a.md", true},
      {app + "/.settings.json", false},
      {home + "/a/./b/../c.json", true},
      {"/tmp", false},
      {"/tmp/other.json", false},
      {"/etc/passwd", false},
      {"/", false},
      // application folders: the folder and its direct entries only
      {app, true},
      {app + "/settings.json", true},
      {app + "/sub/deeper.json", false},
      {app + "/logs", true},
      {app + "/logs/zorvi.log", true},  // direct entry of the log folder
      {app + "/logs/old/zorvi.log", false},
      {cfg + "/x.json", true},
      {cfg + "/a/b", false},
      {root + "/data/other-app/x", false},
      // ".." that climbs out
      {home + "/../escape.json", false},
      {home + "/Documents/../../escape.json", false},
      {app + "/x/../../../ho*me[1]/ok.json", true},
      {app + "/../io.zorvi.app2/x", false},
      // the home folder's glob characters are plain text
      {root + "/hoXme1/file.json", false},
      {root + "/ho*me[1]x/file.json", false},
      {root + "/homeee1/file.json", false},
      {root + "/ho*me[1]/file.json", true},
      // not a usable absolute path
      {"", false},
      {"Documents/a.json", false},
      {"$HOME/a.json", false},
      {"~/a.json", false},
      {home + std::string("/a\0b.json", 8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
}

TEST_F(ScopeTest, RefusalNamesThePath) {
  try {
    scope.check("/etc/passwd");
    FAIL() << "no refusal";
  } catch (const shell::fs::ForbiddenPath& e) {
    EXPECT_STREQ(e.what(), "forbidden path: /etc/passwd");
  }
  EXPECT_EQ(scope.check(home + "/a/../b.json"), home + "/b.json");
}

TEST_F(ScopeTest, PickedFolderJoinsForItsDirectEntries) {
  const std::string picked = "/mnt/drive/work*[x]";
  EXPECT_FALSE(scope.allows(picked + "/doc.json"));
  scope.add_folder(picked + "/");
  EXPECT_TRUE(scope.allows(picked));
  EXPECT_TRUE(scope.allows(picked + "/doc.json"));
  EXPECT_FALSE(scope.allows(picked + "/sub/doc.json"));
  EXPECT_FALSE(scope.allows("/mnt/drive/workA[x]/doc.json"));
  EXPECT_FALSE(scope.allows("/mnt/drive/other.json"));
  // A scope built afresh (the next run) does not know the folder.
  Scope next;
  next.set_patterns(zorvi::main_capability().fs_scope, shell::fs::standard_variables("io.zorvi.app"));
  EXPECT_FALSE(next.allows(picked + "/doc.json"));
}

// Links are followed before matching: a link inside the scope never leads out
// of it, whatever command reads, writes, moves or removes through it.
TEST_F(ScopeTest, LinksAreResolvedBeforeMatching) {
  namespace stdfs = std::filesystem;
  const std::string outside = root + "/outside";
  stdfs::create_directories(outside + "/sub");
  fstest::write_file(outside + "/secret", "s");
  stdfs::create_directories(home + "/Documents/real");
  stdfs::create_directory_symlink(outside, home + "/Documents/escape");
  stdfs::create_directory_symlink("/etc", home + "/etc");
  stdfs::create_directory_symlink("/proc/self", home + "/self");
  stdfs::create_symlink(outside + "/secret", home + "/Documents/secret.md");
  stdfs::create_directory_symlink(outside + "/sub", home + "/Documents/real/up");
  stdfs::create_directory_symlink(home + "/Documents/real", home + "/notes");
  stdfs::create_symlink(home + "/Documents/real/missing", home + "/dangling.md");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {home + "/Documents/escape/secret", false},
      {home + "/Documents/escape", false},
      {home + "/Documents/escape/new.md", false},
      {home + "/Documents/escape/sub/deeper/new.md", false},
      {home + "/etc/shadow", false},
      {home + "/etc", false},
      {home + "/self/environ", false},
      {home + "/Documents/secret.md", false},
      // ".." after a link climbs from where the link leads, as the system reads it
      {home + "/Documents/real/up/../secret", false},
      {home + "/Documents/real/up/../../outside/secret", false},
      // links that stay inside are fine
      {home + "/notes", true},
      {home + "/notes/a.md", true},
      {home + "/notes/new/deeper.md", true},
      {home + "/dangling.md", true},
      {home + "/Documents/real/a.md", true},
  };
  for (const Case& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
  // What a command acts on: the entry itself in its resolved folder.
  EXPECT_EQ(scope.check(home + "/notes/a.md"), home + "/Documents/real/a.md");
  EXPECT_EQ(scope.check(home + "/notes"), home + "/notes");
}

TEST_F(ScopeTest, FoldersThatAreLinksStillWork) {
  namespace stdfs = std::filesystem;
  // Documents is a link to a folder outside HOME, as on a second disk.
  stdfs::remove_all(home + "/Documents");
  stdfs::create_directories(root + "/disk/docs");
  stdfs::create_directory_symlink(root + "/disk/docs", home + "/Documents");
  // A picked folder that is itself a link.
  stdfs::create_directories(root + "/disk/work");
  stdfs::create_directory_symlink(root + "/disk/work", root + "/work-link");
  // The program's own folders inside HOME's dot-folders.
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  Scope s;
  ASSERT_TRUE(s.set_patterns(zorvi::main_capability().fs_scope, shell::fs::standard_variables("io.zorvi.app")).empty());
  s.add_folder(root + "/work-link");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {home + "/Documents", true},
      {home + "/Documents/a.md", true},
      {home + "/Documents/x/y/b.md", true},
      {root + "/disk/docs/a.md", true},
      {root + "/disk/other.md", false},
      {root + "/work-link", true},
      {root + "/work-link/a.md", true},
      {root + "/disk/work/a.md", true},
      {root + "/work-link/sub/a.md", false},
      {home + "/.local/share/io.zorvi.app", true},
      {home + "/.local/share/io.zorvi.app/settings.json", true},
      {home + "/.local/share/io.zorvi.app/logs/zorvi.log", true},
      {home + "/.local/share/other-app/x.json", false},
      {home + "/.local/share/io.zorvi.app/deeper/x.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.allows(c.path), c.allowed) << c.path;
}

// The system takes no path of 4,096 bytes or more: such a path is refused as
// given, before any part of it is resolved, and so is one that its links make
// that long. Every path under the limit is still judged by the scope.
TEST_F(ScopeTest, PathsBeyondTheSystemsLimitAreRefused) {
  namespace stdfs = std::filesystem;
  // A folder whose own path is near the limit, and a short link to it.
  std::string deep = home + "/Documents";
  while (deep.size() < 3900) deep += "/" + std::string(60, 'd');
  stdfs::create_directories(deep);
  stdfs::create_directory_symlink(deep, home + "/deep");
  auto up_to = [](std::string path, std::size_t size) {
    while (path.size() < size) path += "/a";
    return path.substr(0, size);
  };
  struct Case {
    const char* what;
    std::string path;
    bool allowed;
  } cases[] = {
      {"4,095 bytes", up_to(home, 4095), true},
      {"4,096 bytes", up_to(home, 4096), false},
      {"16,000 parts", up_to(home, home.size() + 32000), false},
      {"64,000 parts", up_to(home, home.size() + 128000), false},
      {"dots that come back under the limit", home + std::string(3000, '/') + "/./a/b/../.." + std::string(1100, '/'),
       false},
      {"existing parts near the limit", deep + "/a.json", true},
      {"a short path that a link makes too long", home + "/deep/" + std::string(250, 'x'), false},
      {"a short path through the same link", home + "/deep/a.json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scope.allows(c.path), c.allowed);
    EXPECT_EQ(shell::fs::resolve_path(c.path, true).has_value(), c.allowed);
  }
  EXPECT_EQ(shell::fs::normalize_absolute(up_to("", 4096)), std::nullopt);
  EXPECT_EQ(shell::fs::normalize_absolute(up_to("", 4094)), up_to("", 4094));
}

TEST(ScopeNormalize, ResolvesDotsAndSeparators) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b", "/a/b"},      {"/a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},  {"/a/b/../c", "/a/c"},
      {"/../..", "/"},       {"/", "/"},
      {"a/b", std::nullopt}, {"", std::nullopt},
      {"./a", std::nullopt}, {std::string("/a\0", 3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::fs::normalize_absolute(c.in), c.out) << c.in;
}

}  // namespace
