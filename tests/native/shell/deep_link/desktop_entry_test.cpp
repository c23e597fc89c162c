// scripts/install-desktop-entry.sh: the entry it writes makes the desktop start
// the program with a zorvi: link as its only argument. The desktop here is
// GLib's own launcher ("gio open"), run under a HOME of the test's own.
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/native/support/files.h"
#include "tests/native/support/temp_dir.h"

namespace {

const std::string kScript = std::string(ZORVI_SOURCE_DIR "/scripts/install-desktop-entry.sh");

// The status is in the form that wait() gives, so other values than 0 need WIFEXITED and
// WEXITSTATUS. Starting at -1 keeps a program that could not be started from looking like a
// success.
struct Outcome {
  int status = -1;
  std::string out;
};

// Waits for the program to end and returns its output with the error output appended. The given
// environment replaces the whole inherited one, while the program itself is looked up in the PATH
// of the test process.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<gchar*> a, e;
  // The arrays borrow the strings' own buffers, which is enough because the call returns only
  // after the child has ended. GLib finds the end of each array by its null entry.
  for (const auto& s : argv) a.push_back(const_cast<gchar*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<gchar*>(s.c_str()));
  e.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  Outcome r;
  if (!g_spawn_sync(nullptr, a.data(), e.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &r.status, nullptr))
    return r;
  r.out = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  return r;
}

using zorvi::testing::read_file;

class DesktopEntryBase : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("zorvi-desktop");
    home_ = temp_->text();
    // XDG_DATA_DIRS names a folder that is never made, so no entry installed on the machine can
    // take the link. OUT tells the fake program where to write its arguments.
    env_ = {"HOME=" + home_,
            "XDG_DATA_HOME=" + home_ + "/share",
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_DATA_DIRS=" + home_ + "/none",
            "PATH=" + std::string(g_getenv("PATH")),
            "OUT=" + home_ + "/argv"};
  }
  void TearDown() override { temp_.reset(); }

  // A stand-in for the program that writes its arguments, one per line.
  std::string fake_program(const std::string& folder) {
    std::string dir = home_ + "/" + folder;
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::string exe = dir + "/zorvi";
    // The arguments go to a temporary name first and are then renamed, so the polling test sees
    // either no file or a complete one.
    std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT.tmp\" && mv \"$OUT.tmp\" \"$OUT\"\n";
    chmod(exe.c_str(), 0755);
    return exe;
  }

  // The entry names an icon that the user's hicolor theme holds in each size,
  // as the program's own pictures.
  void expect_icon_installed(const std::string& entry) {
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(keys, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) << entry;
    gchar* icon = g_key_file_get_string(keys, "Desktop Entry", "Icon", nullptr);
    // Freed before the assertion below, which may leave the function early.
    g_key_file_free(keys);
    ASSERT_NE(icon, nullptr) << "no Icon= line:\n" << entry;
    const std::string name = icon;
    g_free(icon);
    EXPECT_EQ(name, "zorvi");
    const std::pair<const char*, const char*> sizes[] = {
        {"32x32", "32x32.png"}, {"128x128", "128x128.png"}, {"256x256", "icon.png"}};
    for (const auto& [size, source] : sizes) {
      const std::string installed = home_ + "/share/icons/hicolor/" + size + "/apps/" + name + ".png";
      const std::string picture = read_file(installed);
      EXPECT_FALSE(picture.empty()) << installed;
      // Compared inside EXPECT_TRUE so that a mismatch does not print the binary picture data.
      EXPECT_TRUE(picture == read_file(std::string(ZORVI_SOURCE_DIR "/icons/") + source)) << installed;
    }
  }

  std::optional<zorvi::testing::TempDir> temp_;
  std::string home_;
  std::vector<std::string> env_;
};

class DesktopEntry : public DesktopEntryBase, public ::testing::WithParamInterface<const char*> {};

TEST_P(DesktopEntry, TheDesktopStartsTheProgramWithTheLinkAlone) {
  std::string exe = fake_program(GetParam());
  Outcome install = run({"bash", kScript, exe}, env_);
  ASSERT_EQ(install.status, 0) << install.out;
  std::string entry = read_file(home_ + "/share/applications/zorvi.desktop");
  // The line breaks on both sides make this match a whole line, not part of a longer one.
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/zorvi;\n"), std::string::npos) << entry;
  expect_icon_installed(entry);

  Outcome open = run({"gio", "open", "zorvi://auth/callback?code=abc&navigate_app_path=/editor"}, env_);
  ASSERT_EQ(open.status, 0) << open.out << "\n" << entry;
  std::string argv;
  // The program may still be starting when `gio open` returns, so its output is polled every 10 ms
  // for at most 60 s.
  for (gint64 until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC; argv.empty() && g_get_monotonic_time() < until;) {
    g_usleep(10000);
    argv = read_file(home_ + "/argv");
  }
  // One line means one argument: a second argument would add a line, and a link split at `&` would
  // come out shorter.
  EXPECT_EQ(argv, "zorvi://auth/callback?code=abc&navigate_app_path=/editor\n") << entry;
}

// The folder names hold characters that are special to the shell or in an Exec line, so the path
// works only if the script quotes it correctly.
INSTANTIATE_TEST_SUITE_P(Paths, DesktopEntry,
                         ::testing::Values("plain", "with blanks in it", "q\"uote b\\ack $dollar `tick` 'single'"));

TEST_F(DesktopEntryBase, RefusesWhatIsNotAnAbsoluteExecutable) {
  std::string plain = home_ + "/not-executable";
  std::ofstream(plain) << "text\n";
  chmod(plain.c_str(), 0644);
  // An executable whose name would add a line of its own to the entry.
  std::string folder = "bin\nExec=/bin/false";
  std::string broken = fake_program(folder);
  // In order: no argument, a relative path, a missing file, a file without execute permission, and
  // an executable with a line break in its path.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"build/zorvi"}, {home_ + "/missing"}, {plain}, {broken}}) {
    std::vector<std::string> argv = {"bash", kScript};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = run(argv, env_);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 2) << (args.empty() ? "" : args[0]) << ": " << r.out;
  }
  // Looked at once after all the refusals, so none of them may have left an entry behind.
  EXPECT_FALSE(g_file_test((home_ + "/share/applications/zorvi.desktop").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
