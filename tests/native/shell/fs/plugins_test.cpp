// The file-system plug-in's commands as the page calls them: argument shapes,
// answers, and refusals before anything on disk is touched.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "shell/fs/scope.h"
#include "shell/plugins.h"
#include "src/app_context.h"
#include "tests/native/shell/fs/fs_fixture.h"

namespace {

using namespace fstest;
using shell::Json;

class FsPluginTest : public TempRoot {
 protected:
  void SetUp() override {
    TempRoot::SetUp();
    plugin_test_app(app);
    app.ctx.identifier = "io.zorvi.app";
    app.ctx.capability = zorvi::main_capability();
    plugin = shell::plugins::fs(scope);
    plugin->setup(app, nullptr);
    outside = root + "/outside";
    stdfs::create_directories(outside);
  }
  std::shared_ptr<Answer> run(const std::string& cmd, Json args) { return call(*plugin, app, cmd, std::move(args)); }

  FakeApp app;
  std::shared_ptr<shell::fs::Scope> scope = std::make_shared<shell::fs::Scope>();
  std::unique_ptr<shell::Plugin> plugin;
  std::string outside;
};

TEST_F(FsPluginTest, WriteReadListRenameInsideTheScope) {
  const std::string ws = home + "/Documents/ws";
  EXPECT_TRUE(run("mkdir", {{"path", ws + "/notes/2024"}, {"recursive", true}})->resolved);
  const std::string text = "{\"t\":\"한글 \xF0\x9F\x98\x80\"}";
  EXPECT_TRUE(run("write_text_file", {{"path", ws + "/a.json"}, {"contents", text}})->resolved);
  EXPECT_EQ(read_file(ws + "/a.json"), text);

  auto r = run("read_text_file", {{"path", ws + "/a.json"}});
  ASSERT_TRUE(r->resolved) << r->error;
  // The answer is the base64 of the raw bytes.
  gsize len = 0;
  guchar* raw = g_base64_decode(r->value.get<std::string>().c_str(), &len);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), len), text);
  g_free(raw);

  auto list = run("read_dir", {{"path", ws}});
  ASSERT_TRUE(list->resolved) << list->error;
  std::vector<std::string> rows;
  for (const Json& e : list->value) rows.push_back(e.dump());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows,
            (std::vector<std::string>{R"({"name":"a.json","isDirectory":false,"isFile":true,"isSymlink":false})",
                                      R"({"name":"notes","isDirectory":true,"isFile":false,"isSymlink":false})"}));

  EXPECT_TRUE(run("rename", {{"oldPath", ws + "/a.json"}, {"newPath", ws + "/notes/b.json"}})->resolved);
  EXPECT_EQ(run("exists", {{"path", ws + "/notes/b.json"}})->value, true);
  EXPECT_EQ(run("exists", {{"path", ws + "/a.json"}})->value, false);

  auto taken = run("rename", {{"oldPath", ws + "/notes"}, {"newPath", ws + "/notes/2024"}});
  EXPECT_TRUE(taken->rejected);
  EXPECT_TRUE(run("remove", {{"path", ws}, {"recursive", true}})->resolved);
  EXPECT_FALSE(stdfs::exists(ws));
}

TEST_F(FsPluginTest, RefusesPathsOutsideTheScopeBeforeTouchingAnything) {
  write_file(outside + "/keep.json", "keep");
  const std::string in_home = home + "/in.json";
  write_file(in_home, "in");
  struct Case {
    const char* cmd;
    Json args;
    std::string refused;  // the path named in the refusal
  } cases[] = {
      {"write_text_file", {{"path", outside + "/new.json"}, {"contents", "x"}}, outside + "/new.json"},
      {"write_text_file", {{"path", "/etc/zorvi-test.json"}, {"contents", "x"}}, "/etc/zorvi-test.json"},
      {"write_text_file",
       {{"path", home + "/../outside/keep.json"}, {"contents", "x"}},
       home + "/../outside/keep.json"},
      {"write_text_file", {{"path", "relative.json"}, {"contents", "x"}}, "relative.json"},
      {"read_text_file", {{"path", "/etc/passwd"}}, "/etc/passwd"},
      {"read_dir", {{"path", "/tmp"}}, "/tmp"},
      {"read_dir_entries", {{"path", "/tmp"}}, "/tmp"},
      {"read_dir_entries", {{"path", outside}}, outside},
      {"read_dir_entries", {{"path", home + "/../outside"}}, home + "/../outside"},
      {"read_dir_entries", {{"path", "Documents"}}, "Documents"},
      {"exists", {{"path", outside + "/keep.json"}}, outside + "/keep.json"},
      {"stat", {{"path", outside + "/keep.json"}}, outside + "/keep.json"},
      {"mkdir", {{"path", outside + "/made"}, {"recursive", true}}, outside + "/made"},
      {"remove", {{"path", outside}, {"recursive", true}}, outside},
      {"rename", {{"oldPath", in_home}, {"newPath", outside + "/moved.json"}}, outside + "/moved.json"},
      {"rename", {{"oldPath", outside + "/keep.json"}, {"newPath", home + "/stolen.json"}}, outside + "/keep.json"},
      {"write_text_file", {{"path", home + std::string("/a\0.json", 8)}, {"contents", "x"}}, home + "/a\\0.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    auto r = run(c.cmd, c.args);
    ASSERT_TRUE(r->rejected);
    EXPECT_EQ(r->error, "forbidden path: " + c.refused);
  }
  EXPECT_EQ(read_file(outside + "/keep.json"), "keep");
  EXPECT_EQ(read_file(in_home), "in");
  EXPECT_FALSE(stdfs::exists(outside + "/new.json"));
  EXPECT_FALSE(stdfs::exists(outside + "/made"));
  EXPECT_FALSE(stdfs::exists(home + "/stolen.json"));
  EXPECT_FALSE(stdfs::exists(home + "/a"));
}

TEST_F(FsPluginTest, AWriteThroughALinkReachesItsTargetAndTheLinkStays) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws + "/drafts");
  write_file(ws + "/drafts/target.json", "old");
  ::chmod((ws + "/drafts/target.json").c_str(), 0640);
  write_file(outside + "/secret.json", "secret");
  struct Case {
    const char* link;
    std::string points_to;
    std::string target;  // the file that gets the bytes; empty: refused
    std::string error;
  } cases[] = {
      {"relative.json", "drafts/target.json", ws + "/drafts/target.json", ""},
      {"absolute.json", ws + "/drafts/target.json", ws + "/drafts/target.json", ""},
      {"chain.json", "relative.json", ws + "/drafts/target.json", ""},
      {"out.json", outside + "/secret.json", "", "forbidden path: " + ws + "/out.json"},
      {"dangling.json", "drafts/gone.json", "",
       "failed to write file `" + ws + "/dangling.json`: the symbolic link leads to no file"},
  };
  for (const Case& c : cases) stdfs::create_symlink(c.points_to, ws + "/" + c.link);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string text = "edit " + std::to_string(++round);
    auto r = run("write_text_file", {{"path", ws + "/" + c.link}, {"contents", text}});
    EXPECT_TRUE(stdfs::is_symlink(ws + "/" + c.link));
    EXPECT_EQ(stdfs::read_symlink(ws + "/" + c.link), c.points_to);
    if (c.target.empty()) {
      ASSERT_TRUE(r->rejected);
      EXPECT_EQ(r->error, c.error);
    } else {
      ASSERT_TRUE(r->resolved) << r->error;
      EXPECT_EQ(read_file(c.target), text);
      struct stat st;
      ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
  EXPECT_EQ(read_file(outside + "/secret.json"), "secret");
  EXPECT_FALSE(stdfs::exists(ws + "/drafts/gone.json"));
  // Nothing beside the links or the target: the temporary file was made in
  // the target's folder and is gone.
  std::vector<std::string> names;
  for (auto& e : stdfs::recursive_directory_iterator(ws)) names.push_back(e.path().lexically_relative(ws).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"absolute.json", "chain.json", "dangling.json", "drafts",
                                             "drafts/target.json", "out.json", "relative.json"}));
}

TEST_F(FsPluginTest, ReadOnlyFilesAndNewFilesOnTakenNames) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws);
  write_file(ws + "/locked.json", "locked");
  ::chmod((ws + "/locked.json").c_str(), 0444);
  write_file(ws + "/taken.json", "taken");
  const std::string long_name = std::string(250, 'n') + ".json";
  struct Case {
    std::string name;
    bool create_new;
    std::string error;  // empty: written
  } cases[] = {
      {"locked.json", false, "failed to write file `" + ws + "/locked.json`: the file is read-only"},
      {"locked.json", true, "failed to write file `" + ws + "/locked.json`: File exists (os error 17)"},
      {"taken.json", true, "failed to write file `" + ws + "/taken.json`: File exists (os error 17)"},
      {long_name, true, ""},
      {"fresh.json", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + (c.create_new ? " new" : ""));
    Json args{{"path", ws + "/" + c.name}, {"contents", "mine"}};
    if (c.create_new) args["createNew"] = true;
    auto r = run("write_text_file", args);
    if (c.error.empty()) {
      ASSERT_TRUE(r->resolved) << r->error;
      EXPECT_EQ(read_file(ws + "/" + c.name), "mine");
    } else {
      ASSERT_TRUE(r->rejected);
      EXPECT_EQ(r->error, c.error);
    }
  }
  EXPECT_EQ(read_file(ws + "/locked.json"), "locked");
  EXPECT_EQ(read_file(ws + "/taken.json"), "taken");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(ws), stdfs::directory_iterator()), 4);
  auto bad = run("write_text_file", {{"path", ws + "/x.json"}, {"contents", "x"}, {"createNew", "yes"}});
  EXPECT_TRUE(bad->rejected);
  EXPECT_FALSE(stdfs::exists(ws + "/x.json"));
}

// A deleted entry goes to the home trash under a free name, with the record
// file managers read to put it back; a path outside the scope moves nothing.
TEST_F(FsPluginTest, TrashKeepsEntriesWithWhereTheyCameFrom) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws + "/notes/2024");
  write_file(ws + "/a b.json", "first");
  write_file(ws + "/notes/2024/n.json", "deep");
  const std::string trash = root + "/data/Trash";
  auto first = run("trash", {{"path", ws + "/a b.json"}});
  ASSERT_TRUE(first->resolved) << first->error;
  EXPECT_EQ(first->value, Json(true));
  write_file(ws + "/a b.json", "second");
  ASSERT_TRUE(run("trash", {{"path", ws + "/a b.json"}})->resolved);
  ASSERT_TRUE(run("trash", {{"path", ws + "/notes"}})->resolved);
  EXPECT_FALSE(stdfs::exists(ws + "/a b.json"));
  EXPECT_FALSE(stdfs::exists(ws + "/notes"));
  EXPECT_EQ(read_file(trash + "/files/a b.json"), "first");
  EXPECT_EQ(read_file(trash + "/files/a b.json.2"), "second");
  EXPECT_EQ(read_file(trash + "/files/notes/2024/n.json"), "deep");
  const std::string record = read_file(trash + "/info/a b.json.2.trashinfo");
  // Path=… is the escaped absolute path; the date is local time to the second.
  std::string escaped;
  for (char c : ws + "/a b.json") {
    if (c == ' ')
      escaped += "%20";
    else if (c == '*')
      escaped += "%2A";
    else if (c == '[')
      escaped += "%5B";
    else if (c == ']')
      escaped += "%5D";
    else
      escaped += c;
  }
  EXPECT_EQ(record.substr(0, record.find("DeletionDate=")), "[Trash Info]\nPath=" + escaped + "\n");
  EXPECT_TRUE(g_regex_match_simple("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$",
                                   record.substr(record.find("DeletionDate=")).c_str(), G_REGEX_DEFAULT,
                                   G_REGEX_MATCH_DEFAULT));
  EXPECT_TRUE(stdfs::exists(trash + "/info/notes.trashinfo"));

  write_file(outside + "/o.json", "outside");
  EXPECT_TRUE(run("trash", {{"path", outside + "/o.json"}})->rejected);
  EXPECT_EQ(read_file(outside + "/o.json"), "outside");
  auto missing = run("trash", {{"path", ws + "/gone.json"}});
  ASSERT_TRUE(missing->rejected);
  EXPECT_EQ(missing->error,
            "failed to move `" + ws + "/gone.json` to the trash: No such file or directory (os error 2)");
}

// The facts of a file (through a link to its end) change when another program
// writes it, in place or by replacing it; a failure names the path.
TEST_F(FsPluginTest, StatTellsWhenAFileChanged) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws);
  write_file(ws + "/a.json", "[1]");
  stdfs::create_symlink(ws + "/a.json", ws + "/link.json");
  auto facts = [&](const std::string& path) {
    auto r = run("stat", {{"path", path}});
    EXPECT_TRUE(r->resolved) << r->error;
    return r->value;
  };
  const Json first = facts(ws + "/a.json");
  EXPECT_EQ(first["isFile"], true);
  EXPECT_EQ(first["isDirectory"], false);
  EXPECT_EQ(first["size"], 3);
  struct stat st;
  ASSERT_EQ(::stat((ws + "/a.json").c_str(), &st), 0);
  EXPECT_EQ(first["mtime"], std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec));
  EXPECT_EQ(first["ino"], std::to_string(st.st_ino));
  EXPECT_EQ(facts(ws + "/link.json"), first);

  // Written in place, same size, a moment later: the time differs.
  struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 10, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (ws + "/a.json").c_str(), times, 0), 0);
  const Json touched = facts(ws + "/a.json");
  EXPECT_EQ(touched["mtime"], std::to_string((st.st_mtim.tv_sec - 10) * 1000000000LL + 5));
  EXPECT_EQ(touched["ino"], first["ino"]);
  // Replaced by another file: another inode and size.
  write_file(ws + "/b.json", "[1,2]");
  stdfs::rename(ws + "/b.json", ws + "/a.json");
  const Json replaced = facts(ws + "/a.json");
  EXPECT_NE(replaced["ino"], first["ino"]);
  EXPECT_EQ(replaced["size"], 5);

  EXPECT_EQ(facts(ws)["isDirectory"], true);
  auto missing = run("stat", {{"path", ws + "/gone.json"}});
  ASSERT_TRUE(missing->rejected);
  EXPECT_NE(missing->error.find("`" + ws + "/gone.json`: No such file or directory"), std::string::npos)
      << missing->error;
}

// The tree's listing: whole entries, each with the path the join gives for
// the folder as the page wrote it and the entry's name.
TEST_F(FsPluginTest, ListingAnswersWholeEntriesWithJoinedPaths) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws + "/notes");
  write_file(ws + "/a.json", "[]");
  write_file(ws + "/notes/inner.md", "x");
  write_file(outside + "/secret.json", "s");
  stdfs::create_directory_symlink(outside, ws + "/away");      // a link to a folder out of the scope
  stdfs::create_symlink(ws + "/gone.json", ws + "/dangling");  // a link to nothing
  stdfs::create_directory_symlink(ws, home + "/Documents/linked");
  // A write's temporary file is never listed.
  write_file(ws + "/.a.json.0123456789abcdef.tmp", "half");

  auto rows_of = [](const Json& list) {
    std::vector<std::string> rows;
    for (const Json& e : list) rows.push_back(e.dump());
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const auto expected = [](const std::string& base) {
    return std::vector<std::string>{
        R"({"name":"a.json","isDirectory":false,"isFile":true,"isSymlink":false,"path":")" + base + R"(/a.json"})",
        R"({"name":"away","isDirectory":false,"isFile":false,"isSymlink":true,"path":")" + base + R"(/away"})",
        R"({"name":"dangling","isDirectory":false,"isFile":false,"isSymlink":true,"path":")" + base + R"(/dangling"})",
        R"({"name":"notes","isDirectory":true,"isFile":false,"isSymlink":false,"path":")" + base + R"(/notes"})",
    };
  };
  struct Case {
    std::string given;   // the folder as the page passes it
    std::string joined;  // the folder part of every answered path
  } cases[] = {
      {ws, ws},
      {ws + "/", ws},
      {ws + "/./notes/..", ws},
      {home + "/Documents//ws", ws},
      // Through a link: the paths keep the link's name, as the page's join would.
      {home + "/Documents/linked", home + "/Documents/linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto list = run("read_dir_entries", {{"path", c.given}});
    ASSERT_TRUE(list->resolved) << list->error;
    EXPECT_EQ(rows_of(list->value), expected(c.joined));
  }
  // A link on the way: the folder is listed where it leads, the paths keep the way it was written.
  auto inner = run("read_dir_entries", {{"path", home + "/Documents/linked/notes"}});
  ASSERT_TRUE(inner->resolved) << inner->error;
  EXPECT_EQ(
      rows_of(inner->value),
      std::vector<std::string>{R"({"name":"inner.md","isDirectory":false,"isFile":true,"isSymlink":false,"path":")" +
                               home + R"(/Documents/linked/notes/inner.md"})"});

  // The same entries as the plain listing, which stays as it was.
  auto plain = run("read_dir", {{"path", ws}});
  ASSERT_TRUE(plain->resolved);
  ASSERT_EQ(plain->value.size(), 4u);
  for (const Json& e : plain->value) EXPECT_FALSE(e.contains("path")) << e.dump();

  // A link is never walked into: listing through it is refused when it leads out of the scope.
  auto through = run("read_dir_entries", {{"path", ws + "/away"}});
  ASSERT_TRUE(through->rejected);
  EXPECT_EQ(through->error, "forbidden path: " + ws + "/away");
  auto file = run("read_dir_entries", {{"path", ws + "/a.json"}});
  ASSERT_TRUE(file->rejected);
  EXPECT_NE(file->error.find("failed to read folder"), std::string::npos) << file->error;
  auto missing = run("read_dir_entries", {{"path", ws + "/none"}});
  EXPECT_TRUE(missing->rejected);
  auto untyped = run("read_dir_entries", {{"path", 5}});
  EXPECT_EQ(
      untyped->error,
      "invalid args `path` for command `plugin:fs|read_dir_entries`: invalid type: integer `5`, expected a string");
}

// The entries on the way from a folder down to one path, as the listings of
// the folders on the way would report them: it stops after a link (never
// followed) and before a missing name; every folder looked into is checked.
TEST_F(FsPluginTest, ComponentsOfOnePathAsTheirListingsReportThem) {
  const std::string ws = home + "/Documents/ws";
  stdfs::create_directories(ws + "/notes/2024");
  stdfs::create_directories(ws + "/.hidden");
  write_file(ws + "/a.json", "[]");
  write_file(ws + "/notes/2024/b.json", "[]");
  write_file(ws + "/.hidden/c.json", "[]");
  write_file(outside + "/secret.json", "s");
  stdfs::create_directory_symlink(outside, ws + "/away");              // out of the scope
  stdfs::create_directory_symlink(ws + "/notes", ws + "/notes-link");  // inside it
  stdfs::create_symlink(ws + "/gone.json", ws + "/dangling");
  stdfs::create_directory_symlink(ws, home + "/Documents/linked");
  write_file(ws + "/.a.json.0123456789abcdef.tmp", "half");

  const auto file = [](const std::string& name) {
    return R"({"name":")" + name + R"(","isDirectory":false,"isFile":true,"isSymlink":false})";
  };
  const auto folder = [](const std::string& name) {
    return R"({"name":")" + name + R"(","isDirectory":true,"isFile":false,"isSymlink":false})";
  };
  const auto link = [](const std::string& name) {
    return R"({"name":")" + name + R"(","isDirectory":false,"isFile":false,"isSymlink":true})";
  };
  struct Case {
    std::string path;
    std::vector<std::string> names;
    std::vector<std::string> answer;  // the entries' JSON, in order
    std::string error;                // or a part of the refusal's text
  } cases[] = {
      {ws, {}, {}, ""},
      {ws, {"a.json"}, {file("a.json")}, ""},
      {ws, {"notes", "2024", "b.json"}, {folder("notes"), folder("2024"), file("b.json")}, ""},
      {ws + "/", {"notes", "2024"}, {folder("notes"), folder("2024")}, ""},
      // Nothing exists from the first missing name down.
      {ws, {"notes", "none", "deeper"}, {folder("notes")}, ""},
      {ws, {"none.json"}, {}, ""},
      // A link ends the answer, whether it leads in, out or nowhere.
      {ws, {"away", "secret.json"}, {link("away")}, ""},
      {ws, {"notes-link", "2024"}, {link("notes-link")}, ""},
      {ws, {"dangling"}, {link("dangling")}, ""},
      // The folder itself may be reached through a link, as a listing's is.
      {home + "/Documents/linked", {"notes"}, {folder("notes")}, ""},
      // A write's temporary file is not there, as in a listing.
      {ws, {".a.json.0123456789abcdef.tmp"}, {}, ""},
      // A folder on the way that is a file, or missing, fails as its listing would.
      {ws, {"a.json", "x"}, {}, "failed to read folder `" + ws + "/a.json`"},
      {ws + "/none", {"x"}, {}, "failed to read folder `" + ws + "/none`"},
      // Every folder looked into is checked: a folder the scope does not
      // grant (a dot-folder here) is refused like its listing.
      {outside, {"secret.json"}, {}, "forbidden path: " + outside},
      {ws, {".hidden", "c.json"}, {}, "forbidden path: " + ws + "/.hidden"},
      {"Documents", {"ws"}, {}, "forbidden path: Documents"},
      // Names are single entries.
      {ws, {"notes/2024"}, {}, "invalid args `names` for command `plugin:fs|lstat_components`: not an entry name"},
      {ws, {".."}, {}, "not an entry name"},
      {ws, {"."}, {}, "not an entry name"},
      {ws, {""}, {}, "not an entry name"},
      {ws, {std::string("a\0b", 3)}, {}, "not an entry name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + Json(c.names).dump());
    auto r = run("lstat_components", {{"path", c.path}, {"names", c.names}});
    if (!c.error.empty()) {
      ASSERT_TRUE(r->rejected);
      EXPECT_NE(r->error.find(c.error), std::string::npos) << r->error;
      continue;
    }
    ASSERT_TRUE(r->resolved) << r->error;
    std::vector<std::string> rows;
    for (const Json& e : r->value) rows.push_back(e.dump());
    EXPECT_EQ(rows, c.answer);
  }
  auto untyped = run("lstat_components", {{"path", ws}, {"names", Json::array({"a.json", 5})}});
  EXPECT_EQ(untyped->error,
            "invalid args `names` for command `plugin:fs|lstat_components`: invalid type: integer `5`, expected a "
            "string");
  auto no_list = run("lstat_components", {{"path", ws}, {"names", "a.json"}});
  EXPECT_TRUE(no_list->rejected);
}

TEST_F(FsPluginTest, BadArgumentsAreRejectedWithTheShellsText) {
  auto r = run("write_text_file", {{"path", home + "/x.json"}});
  EXPECT_EQ(r->error,
            "invalid args `contents` for command `plugin:fs|write_text_file`: command plugin:fs|write_text_file "
            "missing required key contents");
  r = run("exists", {{"path", 5}});
  EXPECT_EQ(r->error,
            "invalid args `path` for command `plugin:fs|exists`: invalid type: integer `5`, expected a string");
  EXPECT_FALSE(stdfs::exists(home + "/x.json"));
}

TEST_F(FsPluginTest, ARemoveTakesNothingTheScopeDoesNotGrantNorAGrantsOwnFolder) {
  const std::string docs = home + "/Documents";
  const std::string ws = docs + "/ws";
  const std::string picked = outside + "/picked";
  stdfs::create_directories(picked);
  scope->add_folder(picked);
  write_file(home + "/.bashrc", "rc");
  stdfs::create_directories(home + "/.ssh");
  write_file(home + "/.ssh/authorized_keys", "key");
  write_file(docs + "/kept.json", "k");
  struct Case {
    const char* what;
    std::string path;
    bool recursive;
    std::function<void()> make;  // what the folder holds
  } cases[] = {
      {"the home folder", home, true, [] {}},
      {"the documents folder", docs, true, [] {}},
      {"the picked workspace", picked, true, [] {}},
      {"an empty picked workspace, not recursive", picked, false, [] {}},
      {"a folder holding the documents folder", home + "/..", true, [] {}},
      {"a dot-file below", ws, true,
       [&] {
         stdfs::create_directories(ws + "/a/b");
         write_file(ws + "/a/b/.env", "secret");
       }},
      {"a dot-folder below", ws, true, [&] { stdfs::create_directories(ws + "/.git/objects"); }},
      {"a link with a dot name below", ws, true, [&] { stdfs::create_symlink(outside, ws + "/.out"); }},
      {"a folder below a picked workspace, which grants its direct entries only", picked + "/sub", true,
       [&] {
         stdfs::create_directories(picked + "/sub");
         write_file(picked + "/sub/deep.json", "d");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stdfs::remove_all(ws);
    stdfs::create_directories(ws);
    c.make();
    write_file(ws + "/doc.json", "doc");
    auto r = run("remove", {{"path", c.path}, {"recursive", c.recursive}});
    ASSERT_TRUE(r->rejected);
    EXPECT_EQ(r->error, "forbidden path: " + c.path);
    EXPECT_EQ(read_file(ws + "/doc.json"), "doc");  // nothing at all was taken
    EXPECT_EQ(read_file(home + "/.ssh/authorized_keys"), "key");
    EXPECT_EQ(read_file(home + "/.bashrc"), "rc");
    EXPECT_EQ(read_file(docs + "/kept.json"), "k");
    EXPECT_TRUE(stdfs::is_directory(picked));
  }

  // What the scope grants all the way down goes, links unlinked, never followed.
  stdfs::remove_all(ws);
  stdfs::create_directories(ws + "/notes/2024");
  write_file(ws + "/notes/2024/a.json", "a");
  write_file(outside + "/target.json", "t");
  stdfs::create_symlink(outside + "/target.json", ws + "/notes/link.json");
  write_file(picked + "/doc.json", "p");
  EXPECT_TRUE(run("remove", {{"path", ws}, {"recursive", true}})->resolved);
  EXPECT_FALSE(stdfs::exists(ws));
  EXPECT_EQ(read_file(outside + "/target.json"), "t");
  EXPECT_TRUE(run("remove", {{"path", picked + "/doc.json"}})->resolved);
  EXPECT_FALSE(stdfs::exists(picked + "/doc.json"));
}

#ifdef ZORVI_BUILD_TEST  // the chooser stand-in exists only in the test build
TEST_F(FsPluginTest, PickedFolderJoinsTheScopeThroughTheChooser) {
  // The test build's chooser stand-in answers with the folder in this file.
  const std::string answer_file = root + "/chooser-answer";
  ::setenv("ZORVI_TEST_CHOOSER_FILE", answer_file.c_str(), 1);
  auto dialog = shell::plugins::dialog(scope);
  const std::string picked = outside + "/work[1]*";
  stdfs::create_directories(picked + "/sub");

  write_file(answer_file, "");  // closed without a choice
  auto closed = call(*dialog, app, "open", {{"directory", true}, {"multiple", false}});
  EXPECT_TRUE(closed->resolved);
  EXPECT_TRUE(closed->value.is_null());
  EXPECT_TRUE(run("write_text_file", {{"path", picked + "/doc.json"}, {"contents", "x"}})->rejected);

  write_file(answer_file, picked + "\n");
  auto chosen = call(*dialog, app, "open", {{"directory", true}, {"multiple", false}});
  ::unsetenv("ZORVI_TEST_CHOOSER_FILE");
  ASSERT_TRUE(chosen->resolved);
  EXPECT_EQ(chosen->value, picked);

  EXPECT_TRUE(run("write_text_file", {{"path", picked + "/doc.json"}, {"contents", "x"}})->resolved);
  EXPECT_EQ(read_file(picked + "/doc.json"), "x");
  EXPECT_TRUE(run("read_dir", {{"path", picked}})->resolved);
  auto deeper = run("write_text_file", {{"path", picked + "/sub/doc.json"}, {"contents", "x"}});
  EXPECT_EQ(deeper->error, "forbidden path: " + picked + "/sub/doc.json");
  EXPECT_TRUE(run("exists", {{"path", outside + "/work[1]x/doc.json"}})->rejected);
}
#endif

}  // namespace
