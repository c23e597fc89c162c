// The file-system scope built from the program's own capability, with HOME and
// the XDG folders in a temporary folder.
#include <gtest/gtest.h>

#include "fs_fixture.h"
#include "shell/fs/scope.h"
#include "src/context.h"

namespace {

using shell::fs::Scope;

// Gives each test a fresh scope holding the capability's patterns, resolved against the temporary
// folders instead of the real home.
class ScopeTest : public fstest::TempRoot {
 protected:
  void SetUp() override {
    // Must run first: it points HOME and the XDG folders into the temporary root, where the
    // expected paths below lie.
    TempRoot::SetUp();
    skipped = scope.set_patterns(zorvi::main_capability().fs_scope, shell::fs::standard_variables("io.zorvi.app"));
  }
  Scope scope;
  // What set_patterns returned; one test requires it to be empty.
  std::vector<std::string> skipped;
};

TEST_F(ScopeTest, EveryCapabilityEntryResolves) { EXPECT_TRUE(skipped.empty()); }

TEST_F(ScopeTest, AllowsAndRefusesByTheCapabilitysReach) {
  // Both folders lie beside home under the root, so a path allowed here owes nothing to home's
  // deep reach.
  const std::string app = root + "/data/io.zorvi.app";
  const std::string cfg = root + "/config/io.zorvi.app";
  // Dots are resolved before judging: from app/x, three ".." lead to app, root/data and root, so
  // the row ending in ok.json lands in home and is allowed. Read as a glob, ho*me[1] would match
  // hoXme1, which must be refused. The NUL row passes an explicit length, because a plain literal
  // would stop at the NUL and leave an allowed path.
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {home, true},
      {home + "/", true},
      {home + "/Documents/notes/2024/deep/a.json", true},
      {home + "/.hidden/file.md", true},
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
  // An allowed path comes back resolved, not as it was given.
  EXPECT_EQ(scope.check(home + "/a/../b.json"), home + "/b.json");
}

TEST_F(ScopeTest, PickedFolderJoinsForItsDirectEntries) {
  const std::string picked = "/mnt/drive/work*[x]";
  EXPECT_FALSE(scope.allows(picked + "/doc.json"));
  // The trailing slash must not change the reach: the folder itself and its direct entries match
  // without it.
  scope.add_folder(picked + "/");
  EXPECT_TRUE(scope.allows(picked));
  EXPECT_TRUE(scope.allows(picked + "/doc.json"));
  EXPECT_FALSE(scope.allows(picked + "/sub/doc.json"));
  // Would be allowed if the star in the picked name worked as a wildcard.
  EXPECT_FALSE(scope.allows("/mnt/drive/workA[x]/doc.json"));
  EXPECT_FALSE(scope.allows("/mnt/drive/other.json"));
  // A scope built afresh (the next run) does not know the folder.
  Scope next;
  next.set_patterns(zorvi::main_capability().fs_scope, shell::fs::standard_variables("io.zorvi.app"));
  EXPECT_FALSE(next.allows(picked + "/doc.json"));
}

TEST(ScopeNormalize, ResolvesDotsAndSeparators) {
  struct Case {
    std::string in;
    // No value means refusal: relative, empty or NUL-bearing input. Surplus ".." is not refused
    // but stops at the root, so /../.. gives /.
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b", "/a/b"},          {"/a//b/", "/a/b"},  {"/a/./b/.", "/a/b"}, {"/a/b/../c", "/a/c"},
      {"/../..", "/"},           {"/", "/"},          {"a/b", std::nullopt}, {"", std::nullopt},
      {"./a", std::nullopt},     {std::string("/a\0", 3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::fs::normalize_absolute(c.in), c.out) << c.in;
}

}  // namespace
