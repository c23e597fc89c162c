// The disk operations on real files: rename never replaces, removal and
// listing never follow links, writes are all-or-nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <functional>

#include "shell/fs/fs_ops.h"
#include "tests/native/shell/fs/fs_fixture.h"

namespace {

using namespace fstest;
namespace ops = shell::fs;

// The helpers are public because the case tables set up their files through an `FsOps&`, and a
// test class derived from this one could not reach protected members that way.
class FsOps : public TempRoot {
 public:
  std::string p(const std::string& rel) { return root + "/" + rel; }
  // Every file below `dir` as "relative path=content", folders as "relative/".
  std::string snapshot(const std::string& dir) {
    std::vector<std::string> items;
    // The iterator does not descend into linked folders, so a link loop cannot trap it. It gives
    // entries in no particular order, hence the sort before joining: a folder "a" with one file
    // gives "a/;a/inner.json=A;".
    for (auto& e : stdfs::recursive_directory_iterator(dir)) {
      std::string rel = stdfs::relative(e.path(), dir).string();
      items.push_back(e.is_directory() ? rel + "/" : rel + "=" + read_file(e.path()));
    }
    std::sort(items.begin(), items.end());
    std::string out;
    for (auto& i : items) out += i + ";";
    return out;
  }
  // The names a listing gives, sorted.
  std::vector<std::string> listed_names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : ops::list_dir(dir)) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads the folder directly, unlike listed_names(), so it also shows the temporary files that
  // list_dir() hides. Tests compare the two to tell a hidden file from a removed one.
  std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FsOps, RenameNeverReplacesAnEntry) {
  struct Case {
    const char* name;
    std::function<void(FsOps&)> make;  // creates "a" and "b" under root
  } cases[] = {
      {"file onto file",
       [](FsOps& t) {
         write_file(t.p("a"), "old a");
         write_file(t.p("b"), "old b");
       }},
      {"folder onto empty folder",
       [](FsOps& t) {
         stdfs::create_directory(t.p("a"));
         write_file(t.p("a/inner.json"), "A");
         stdfs::create_directory(t.p("b"));
       }},
      {"folder onto full folder",
       [](FsOps& t) {
         stdfs::create_directory(t.p("a"));
         write_file(t.p("a/inner.json"), "A");
         stdfs::create_directory(t.p("b"));
         write_file(t.p("b/other.json"), "B");
       }},
      {"file onto folder",
       [](FsOps& t) {
         write_file(t.p("a"), "old a");
         stdfs::create_directory(t.p("b"));
       }},
      {"file onto a link",
       [](FsOps& t) {
         write_file(t.p("a"), "old a");
         stdfs::create_symlink("/nonexistent", t.p("b"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also removes the home folder that the fixture made, so that the snapshot holds nothing but
    // what the case creates.
    stdfs::remove_all(root);
    stdfs::create_directories(root);
    c.make(*this);
    const std::string before = snapshot(root);
    EXPECT_THROW(ops::rename_no_replace(p("a"), p("b")), ops::FsError);
    // An equal snapshot shows that the refused rename neither moved the source nor touched the
    // target's contents.
    EXPECT_EQ(snapshot(root), before);
    // exists() follows links and is false for the dangling one, so the link itself is asked for
    // first.
    EXPECT_TRUE(stdfs::is_symlink(p("b")) || stdfs::exists(p("b")));
  }
}

TEST_F(FsOps, RenameOntoItselfOrAFreeName) {
  write_file(p("Notes.json"), "text");
  // The target exists here too, but it is the source itself, so this is a success that changes
  // nothing.
  EXPECT_NO_THROW(ops::rename_no_replace(p("Notes.json"), p("Notes.json")));
  EXPECT_EQ(read_file(p("Notes.json")), "text");

  ops::rename_no_replace(p("Notes.json"), p("notes.json"));  // only the letter case differs
  EXPECT_FALSE(stdfs::exists(p("Notes.json")));
  EXPECT_EQ(read_file(p("notes.json")), "text");

  stdfs::create_directory(p("dir"));
  write_file(p("dir/x.md"), "x");
  ops::rename_no_replace(p("dir"), p("moved"));
  EXPECT_EQ(read_file(p("moved/x.md")), "x");
  EXPECT_FALSE(stdfs::exists(p("dir")));

  // Equal names are no shortcut to success: the entry still has to exist.
  EXPECT_THROW(ops::rename_no_replace(p("missing"), p("missing")), ops::FsError);
  // A folder cannot be moved to a place below itself.
  EXPECT_THROW(ops::rename_no_replace(p("moved"), p("moved/inside")), ops::FsError);
}

TEST_F(FsOps, RemoveUnlinksLinksAndNeverFollowsThem) {
  const std::string outside = p("outside");
  stdfs::create_directories(outside + "/keep");
  write_file(outside + "/keep/precious.json", "precious");
  stdfs::create_directories(p("ws/sub"));
  write_file(p("ws/sub/doc.json"), "doc");
  // One link lies directly in the removed folder and one a level deeper, so the rule is tested at
  // the top and inside the recursion. Following either would delete precious.json.
  stdfs::create_directory_symlink(outside, p("ws/link-to-outside"));
  stdfs::create_directory_symlink(outside, p("ws/sub/deeper-link"));
  write_file(outside + "/file.json", "f");
  stdfs::create_symlink(outside + "/file.json", p("ws/file-link.json"));

  ops::remove_path(p("ws"), true);

  EXPECT_FALSE(stdfs::exists(p("ws")));
  EXPECT_EQ(read_file(outside + "/keep/precious.json"), "precious");
  EXPECT_EQ(read_file(outside + "/file.json"), "f");

  // A link given as the path itself is removed as a link, also recursively.
  stdfs::create_directory_symlink(outside, p("top-link"));
  ops::remove_path(p("top-link"), true);
  EXPECT_FALSE(stdfs::is_symlink(p("top-link")));
  EXPECT_EQ(read_file(outside + "/keep/precious.json"), "precious");
}

TEST_F(FsOps, RemoveWithoutRecursionKeepsAFullFolder) {
  stdfs::create_directories(p("full"));
  write_file(p("full/a.json"), "a");
  // Without recursion a folder has to be empty. The refusal must come before anything inside is
  // deleted.
  EXPECT_THROW(ops::remove_path(p("full"), false), ops::FsError);
  EXPECT_EQ(read_file(p("full/a.json")), "a");
  stdfs::create_directories(p("empty"));
  ops::remove_path(p("empty"), false);
  EXPECT_FALSE(stdfs::exists(p("empty")));
  EXPECT_THROW(ops::remove_path(p("missing"), true), ops::FsError);
}

TEST_F(FsOps, ListingReportsLinksAsTheyAreAndEndsOnLoops) {
  stdfs::create_directories(p("ws/folder"));
  write_file(p("ws/doc.json"), "{}");
  stdfs::create_directory_symlink(p("ws"), p("ws/loop"));  // points at its own folder
  stdfs::create_directory_symlink(p("ws/folder"), p("ws/folder/up"));
  stdfs::create_symlink(p("nowhere"), p("ws/dangling.md"));

  // Walk the way the interface does: into folders only.
  std::vector<std::string> seen;
  // ASSERT_LT returns from this lambda only, which ends the branch. If a listing reported "loop"
  // as a folder, the walk would stop at depth 10 with a failure instead of going round until the
  // path is too long.
  std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
    ASSERT_LT(depth, 10) << "walked into a link";
    for (const ops::DirEntry& e : ops::list_dir(dir)) {
      // Cuts off the root and "ws/", so the link inside the folder becomes "folder/up".
      std::string rel = (dir + "/" + e.name).substr(p("ws/").size());
      // The markers are added independently, so a link that was also reported as a folder or a
      // file would show "/" or "f" before its "@" and fail the comparison.
      seen.push_back(rel + (e.is_directory ? "/" : "") + (e.is_file ? "f" : "") + (e.is_symlink ? "@" : ""));
      if (e.is_directory) walk(dir + "/" + e.name, depth + 1);
    }
  };
  walk(p("ws"), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"dangling.md@", "doc.jsonf", "folder/", "folder/up@", "loop@"}));
  EXPECT_THROW(ops::list_dir(p("missing")), ops::FsError);
  EXPECT_THROW(ops::list_dir(p("ws/doc.json")), ops::FsError);
}

// The cases run in order on the same folder and build on each other. The first creates "one",
// which makes the second fail and the third succeed, since an existing folder is fine in recursive
// mode. Likewise "a/b/c" fails until the recursive case makes its parents.
TEST_F(FsOps, MakeDir) {
  struct Case {
    const char* path;
    bool recursive;
    bool ok;
  } cases[] = {
      {"one", false, true},       {"one", false, false},         // exists already
      {"one", true, true},        {"a/b/c", false, false},       // parent missing
      {"a/b/c", true, true},      {"file.json/x", true, false},  // a level is a file
      {"file.json", true, false},
  };
  write_file(p("file.json"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.recursive ? " recursive" : ""));
    if (c.ok) {
      EXPECT_NO_THROW(ops::make_dir(p(c.path), c.recursive));
      EXPECT_TRUE(stdfs::is_directory(p(c.path)));
    } else {
      EXPECT_THROW(ops::make_dir(p(c.path), c.recursive), ops::FsError);
    }
  }
  // The refused cases that ran into this file must not have replaced it with a folder.
  EXPECT_EQ(read_file(p("file.json")), "x");
}

TEST_F(FsOps, ExistsSeesDanglingLinksAndNotMissingEntries) {
  stdfs::create_symlink(p("nowhere"), p("dangling.json"));
  write_file(p("f.json"), "");
  // The entry itself counts, not what it leads to, so a link to nothing still exists.
  EXPECT_TRUE(ops::path_exists(p("dangling.json")));
  EXPECT_TRUE(ops::path_exists(p("f.json")));
  EXPECT_TRUE(ops::path_exists(root));
  EXPECT_FALSE(ops::path_exists(p("missing.json")));
  // A path that goes through a plain file is reported as absent, not as an error.
  EXPECT_FALSE(ops::path_exists(p("f.json/below")));
}

TEST_F(FsOps, ReadGivesTheRawBytes) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The byte order mark and the byte that is not valid UTF-8 must also come back unchanged.
  const std::string bytes("\xEF\xBB\xBF{\"a\":\"\xED\x95\x9C\"}\0\xFF tail", 20);
  write_file(p("raw.json"), bytes);
  EXPECT_EQ(ops::read_file(p("raw.json")), bytes);
  ::mkfifo(p("pipe.json").c_str(), 0600);
  EXPECT_THROW(ops::read_file(p("pipe.json")), ops::FsError);  // refused, not blocked on
  EXPECT_THROW(ops::read_file(root), ops::FsError);
}

TEST_F(FsOps, WriteReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
  // The old text is longer than the new one, so overwriting it in place without cutting it would
  // leave a visible tail.
  write_file(p("doc.json"), "a much longer old content than the new one");
  ::chmod(p("doc.json").c_str(), 0640);
  ops::write_file_atomic(p("doc.json"), "new");
  EXPECT_EQ(read_file(p("doc.json")), "new");
  struct stat st;
  ASSERT_EQ(::stat(p("doc.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // With a mask of 022 a new file made with 0666 ends up as 0644. Setting the mask here makes the
  // expected mode independent of the environment, and it is put back right after the write.
  mode_t old_mask = ::umask(022);
  ops::write_file_atomic(p("fresh.md"), "");
  ::umask(old_mask);
  ASSERT_EQ(::stat(p("fresh.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, 0);

  // The direct listing would show a leftover temporary file. The odd third name is the home folder
  // that the fixture makes in every root.
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"doc.json", "fresh.md", "ho*me[1]"}));
  // A missing parent folder is an error and is not created.
  EXPECT_THROW(ops::write_file_atomic(p("no-such-folder/doc.json"), "x"), ops::FsError);
  EXPECT_THROW(ops::write_file_atomic(home, "x"), ops::FsError);  // a folder
  EXPECT_TRUE(stdfs::is_directory(home));
}

TEST_F(FsOps, WriteNeverReplacesALink) {
  // Callers hand the file a link leads to; a link met here is left as it is.
  write_file(p("target.json"), "target");
  stdfs::create_symlink(p("target.json"), p("link.json"));
  stdfs::create_symlink(p("gone.json"), p("dangling.json"));
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"link.json", "it is a symbolic link"},
      {"dangling.json", "the symbolic link leads to no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A try block instead of EXPECT_THROW, because the message has to be checked as well.
    // ADD_FAILURE records the case in which nothing was thrown.
    try {
      ops::write_file_atomic(p(c.name), "new");
      ADD_FAILURE() << "written";
    } catch (const ops::FsError& e) {
      EXPECT_EQ(std::string(e.what()), "failed to write file `" + p(c.name) + "`: " + c.reason);
    }
    EXPECT_TRUE(stdfs::is_symlink(p(c.name)));
  }
  // Neither link was written through: the existing target keeps its text, and the missing one is
  // not created.
  EXPECT_EQ(read_file(p("target.json")), "target");
  EXPECT_EQ(stdfs::read_symlink(p("dangling.json")), p("gone.json"));
  EXPECT_FALSE(stdfs::exists(p("gone.json")));
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"dangling.json", "ho*me[1]", "link.json", "target.json"}));
}

TEST_F(FsOps, AFileWithoutItsOwnersWriteBitIsNeverReplaced) {
  // The tests run as root, for whom access() allows every write: the mode
  // bits alone decide.
  struct Case {
    mode_t mode;
    bool writable;
  } cases[] = {
      {0444, false}, {0400, false}, {0555, false}, {0066, false},  // group and others may, the owner may not
      {0000, false}, {0644, true},  {0200, true},  {0600, true},
  };
  for (const Case& c : cases) {
    // Printed in octal so that the trace shows the mode as the table writes it.
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode);
    const std::string file = p("doc.json");
    // The file of the case before still has that case's mode, so each case starts from a new one.
    stdfs::remove(file);
    write_file(file, "the writer's text");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    if (c.writable) {
      EXPECT_NO_THROW(ops::write_file_atomic(file, "new"));
      EXPECT_EQ(read_file(file), "new");
    } else {
      try {
        ops::write_file_atomic(file, "new");
        ADD_FAILURE() << "written";
      } catch (const ops::FsError& e) {
        EXPECT_EQ(std::string(e.what()), "failed to write file `" + file + "`: the file is read-only");
      }
      EXPECT_EQ(read_file(file), "the writer's text");
      struct stat after;
      ASSERT_EQ(::stat(file.c_str(), &after), 0);
      // The same inode shows that the file was left alone, not swapped for a copy with equal text
      // and mode.
      EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    }
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Holds for both outcomes: a refused file is untouched, and a replaced one takes over the old
    // mode, even one such as 0200 that lacks the read bit.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"doc.json", "ho*me[1]"})) << "temporary file left";
  }
}

TEST_F(FsOps, ANewFileNeverReplacesWhatHasItsName) {
  struct Case {
    const char* name;
    std::function<void(FsOps&)> make;  // what is at "new.json" before the write, or appears during it
    bool during;                       // made while the write runs, after its data is on disk
    bool created;
  } cases[] = {
      {"a free name", [](FsOps&) {}, false, true},
      {"a file", [](FsOps& t) { write_file(t.p("new.json"), "other"); }, false, false},
      {"a folder", [](FsOps& t) { stdfs::create_directory(t.p("new.json")); }, false, false},
      {"a dangling link", [](FsOps& t) { stdfs::create_symlink(t.p("gone"), t.p("new.json")); }, false, false},
      {"a file made meanwhile", [](FsOps& t) { write_file(t.p("new.json"), "other"); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(root);
    // Brings back the home folder alone, so a finished case leaves exactly two names: home and
    // "new.json".
    stdfs::create_directories(home);
    if (!c.during) c.make(*this);
    // A case that acts during the write changes the folder itself, so it has no useful earlier
    // snapshot and is checked by the other file's text instead.
    const std::string before = c.during ? "" : snapshot(root);
    // Runs inside the write, once the data is on disk but before the file takes its name. An early
    // look at the name cannot catch what appears then, so the step that gives the name has to
    // refuse by itself.
    ops::WriteHooks meanwhile{[&] { c.make(*this); }};
    if (c.created) {
      ops::write_file_atomic(p("new.json"), "mine", c.during ? &meanwhile : nullptr, ops::OnExisting::Refuse);
      EXPECT_EQ(read_file(p("new.json")), "mine");
    } else {
      try {
        ops::write_file_atomic(p("new.json"), "mine", c.during ? &meanwhile : nullptr, ops::OnExisting::Refuse);
        ADD_FAILURE() << "written";
      } catch (const ops::FsError& e) {
        // The same message is expected for a file, a folder, a dangling link and a file that
        // appeared late.
        EXPECT_EQ(std::string(e.what()), "failed to write file `" + p("new.json") + "`: File exists (os error 17)");
      }
      if (c.during) {
        EXPECT_EQ(read_file(p("new.json")), "other");
      } else {
        EXPECT_EQ(snapshot(root), before);
      }
    }
    std::vector<std::string> names = names_in(root);
    EXPECT_EQ(names.size(), 2u) << "temporary file left: " << ::testing::PrintToString(names);
  }
}

TEST_F(FsOps, EveryNameTheFileSystemTakesCanBeWrittenAndMadeNew) {
  std::string hangul;
  for (int i = 0; i < 85; ++i) hangul += "\xED\x95\x9C";  // 85 syllables of 3 bytes: 255 bytes
  struct Case {
    std::string name;
    bool fits;
  } cases[] = {
      {std::string(250, 'n') + ".json", true},  // 255 bytes
      {hangul, true},
      {std::string(246, 'x') + ".json", true},   // 251 bytes
      {std::string(251, 'n') + ".json", false},  // 256 bytes: too long for the file system itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name.size() << " bytes");
    // Both ways of treating an existing file are tried, as neither may need a temporary name
    // longer than the file system allows. With 255 bytes taken by the name itself, there is no
    // room to append anything to it.
    for (ops::OnExisting existing : {ops::OnExisting::Refuse, ops::OnExisting::Replace}) {
      const std::string file = p(c.name);
      if (c.fits) {
        EXPECT_NO_THROW(ops::write_file_atomic(file, "first", nullptr, existing));
        // The name is taken by now, and the default arguments have to allow replacing the file.
        EXPECT_NO_THROW(ops::write_file_atomic(file, "second"));  // and written again
        EXPECT_EQ(read_file(file), "second");
        std::vector<std::string> expected{c.name, "ho*me[1]"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed_names(root), expected);
        EXPECT_EQ(names_in(root).size(), 2u);
        // Frees the name so that the second mode also starts without an existing file.
        stdfs::remove(file);
      } else {
        try {
          ops::write_file_atomic(file, "first", nullptr, existing);
          ADD_FAILURE() << "written";
        } catch (const ops::FsError& e) {
          EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos) << e.what();
        }
        // The failed write must not leave its temporary file behind either.
        EXPECT_EQ(names_in(root), (std::vector<std::string>{"ho*me[1]"}));
      }
    }
  }
}

// Runs `body` in a child process and returns how it ended.
int in_child(const std::function<void()>& body) {
  // The child works on a copy of the test process, so limits and signal settings made in `body`
  // never reach the parent. It leaves through _exit, which skips the exit handlers and test
  // teardown it inherited. Failures recorded in the child would be lost, so results travel back in
  // the exit status.
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(FsOps, AFailedWriteLeavesTheOldFileWhole) {
  const std::string old = "the writer's old document";
  write_file(p("doc.json"), old);
  // 1 MiB is 256 times the 4096-byte limit set below, so the write is sure to break off part-way.
  const std::string big(1 << 20, 'x');

  // The disk fills up part-way: the file-size limit makes write() fail after 4 KiB.
  int status = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of killing the
    // child, so the cleanup after a failed write gets to run.
    struct rlimit lim {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The exit code tells the parent what happened: 3 for the expected error, 4 for an FsError
    // with another message, 5 for a write that reported success.
    try {
      ops::write_file_atomic(p("doc.json"), big);
    } catch (const ops::FsError& e) {
      ::_exit(std::string(e.what()).find("File too large") != std::string::npos ? 3 : 4);
    }
    ::_exit(5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the failure was not reported";
  EXPECT_EQ(read_file(p("doc.json")), old);
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"doc.json", "ho*me[1]"})) << "temporary file left";

  // The process is killed after the data is written, before the rename.
  ops::WriteHooks kill_before_rename{[] { ::raise(SIGKILL); }};
  status = in_child([&] { ops::write_file_atomic(p("doc.json"), big, &kill_before_rename); });
  // Death by signal proves that the hook was reached. A write that returned normally would end the
  // child with exit code 0.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(p("doc.json")), old);

  // It leaves its full-size temporary file: listings never show it, and the
  // next write of that path removes it.
  std::vector<std::string> left = names_in(root);
  // The old document, the home folder and the one temporary file.
  ASSERT_EQ(left.size(), 3u) << ::testing::PrintToString(left);
  std::string temp;
  for (const auto& n : left)
    if (n != "doc.json" && n != "ho*me[1]") temp = n;
  EXPECT_TRUE(ops::is_write_temp_name(temp)) << temp;
  // The full size shows that the data was complete, so only the missing rename kept the old
  // document in place.
  EXPECT_EQ(read_file(p(temp)).size(), big.size());
  EXPECT_EQ(listed_names(root), (std::vector<std::string>{"doc.json", "ho*me[1]"}));
  ops::write_file_atomic(p("doc.json"), "new");
  EXPECT_EQ(read_file(p("doc.json")), "new");
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"doc.json", "ho*me[1]"}));
}

TEST_F(FsOps, ANewFileCutShortLeavesNothingVisible) {
  // Killed after its data is written, before it takes its name.
  const std::string name = std::string(250, 'n') + ".json";
  ops::WriteHooks kill_before_rename{[] { ::raise(SIGKILL); }};
  int status = in_child([&] { ops::write_file_atomic(p(name), "mine", &kill_before_rename, ops::OnExisting::Refuse); });
  ASSERT_TRUE(WIFSIGNALED(status));
  // The home folder and the leftover. With a single name here, the checks below would pass without
  // testing anything.
  EXPECT_EQ(names_in(root).size(), 2u) << "no temporary file was left: the test did not cut the write short";
  EXPECT_EQ(listed_names(root), (std::vector<std::string>{"ho*me[1]"}));
  // The name is still free, and making it removes the leftover.
  ops::write_file_atomic(p(name), "mine", nullptr, ops::OnExisting::Refuse);
  EXPECT_EQ(read_file(p(name)), "mine");
  std::vector<std::string> expected{name, "ho*me[1]"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(root), expected);
}

TEST_F(FsOps, LeftoverTemporaryFilesAreHiddenAndRemovedByTheNextWriteOfTheirPath) {
  // Sixteen lower-case hexadecimal digits. A temporary name is a dot, up to 100 bytes of the
  // file's name, a dot, sixteen such digits and ".tmp".
  const std::string hex = "0123456789abcdef";
  const std::string long_name = std::string(120, 'n') + ".json";  // longer than the 100 bytes a temporary name keeps
  struct Entry {
    std::string name;
    enum Kind { File, Link, Folder } kind;
    bool listed;             // shown by a listing
    bool left_by_doc_write;  // still there after doc.json was written
  };
  // The entries that are listed miss the form by one detail each: no digits, no leading dot,
  // capital digits, fifteen digits, a further ending, or not being a plain file. Those must stay
  // visible and survive, since they may be the user's own. An entry of the right form is hidden
  // whatever path it belongs to, but is removed only by a write to that path.
  const std::vector<Entry> entries = {
      {".doc.json." + hex + ".tmp", Entry::File, false, false},
      {".doc.json.fedcba9876543210.tmp", Entry::File, false, false},
      {".other.json." + hex + ".tmp", Entry::File, false, true},  // another path's: kept
      {"." + long_name.substr(0, 100) + "." + hex + ".tmp", Entry::File, false, true},
      {".doc.json.tmp", Entry::File, true, true},  // not our form
      {"doc.json." + hex + ".tmp", Entry::File, true, true},
      {".doc.json.0123456789ABCDEF.tmp", Entry::File, true, true},
      {".doc.json.0123456789abcde.tmp", Entry::File, true, true},
      {".doc.json." + hex + ".tmp.bak", Entry::File, true, true},
      {".doc.json.1111111111111111.tmp", Entry::Link, true, true},  // a link is never ours
      {".doc.json.2222222222222222.tmp", Entry::Folder, true, true},
  };
  write_file(p("doc.json"), "old");
  write_file(p("target"), "a link's target");
  for (const Entry& e : entries) {
    if (e.kind == Entry::File) write_file(p(e.name), std::string(4096, 'x'));
    if (e.kind == Entry::Link) {
      ASSERT_EQ(::symlink(p("target").c_str(), p(e.name).c_str()), 0);
    }
    if (e.kind == Entry::Folder) {
      ASSERT_EQ(::mkdir(p(e.name).c_str(), 0700), 0);
    }
  }
  std::vector<std::string> listed = {"doc.json", "ho*me[1]", "target"};
  for (const Entry& e : entries)
    if (e.listed) listed.push_back(e.name);
  std::sort(listed.begin(), listed.end());
  // Compared before any write, so all entries are still on disk and the missing names are hidden,
  // not deleted.
  EXPECT_EQ(listed_names(root), listed);

  ops::write_file_atomic(p("doc.json"), "new");
  EXPECT_EQ(read_file(p("doc.json")), "new");
  for (const Entry& e : entries) {
    // lstat() looks at the link itself, so the link entry counts as present by its own existence
    // and not by its target's.
    struct stat st;
    EXPECT_EQ(::lstat(p(e.name).c_str(), &st) == 0, e.left_by_doc_write) << e.name;
  }
  EXPECT_EQ(read_file(p("target")), "a link's target");

  // The long name's own write removes its leftover, whose name is cut to 100 bytes.
  ops::write_file_atomic(p(long_name), "x");
  struct stat st;
  // A result other than 0 means that the entry is gone. The 125-byte name was cut to its first 100
  // bytes to find it.
  EXPECT_NE(::lstat(p("." + long_name.substr(0, 100) + "." + hex + ".tmp").c_str(), &st), 0);
  // The leftover of the other path has now survived two writes in the same folder.
  EXPECT_EQ(::lstat(p(".other.json." + hex + ".tmp").c_str(), &st), 0);
}

}  // namespace
