// Start-up of the real program with the log folder in various states. The log
// plug-in is set up before GTK starts, so without a display a run that gets
// past it ends with "no display": a run that fails in the log plug-in never
// gets that far and opens no window.
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "src/app_context.h"
#include "tests/native/support/log_outputs.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct RunResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs the built program with a fresh home, runtime folder and no display.
RunResult run_program(const logtest::TempDir& dir, const std::string& data_home) {
  fs::create_directories(dir.text("home"));
  fs::create_directories(dir.text("run"));
  ::chmod(dir.text("run").c_str(), 0700);
  const std::string program = std::string(ZORVI_BINARY_DIR "/zorvi");
  std::vector<std::string> env = {
      "HOME=" + dir.text("home"),           "XDG_DATA_HOME=" + data_home,
      "XDG_CONFIG_HOME=" + dir.text("cfg"), "XDG_CACHE_HOME=" + dir.text("cache"),
      "XDG_RUNTIME_DIR=" + dir.text("run"), "PATH=/usr/bin:/bin",
  };
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  RunResult result;
  if (!g_spawn_sync(dir.path().c_str(), argv.data(), envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                    &status, &error)) {
    ADD_FAILURE() << "cannot start " << program << ": " << error->message;
    g_error_free(error);
    return result;
  }
  result.output = std::string(out ? out : "") + std::string(err ? err : "");
  g_free(out);
  g_free(err);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string log_path(const std::string& data_home) {
  const auto context = zorvi::build_application_context();
  return data_home + "/" + context.identifier + "/logs/" + context.product_name + ".log";
}

TEST(LogStartup, AnUnwritableLogFolderEndsStartUpWith101BeforeAnyWindow) {
  logtest::TempDir dir;
  logtest::write_file(dir.text("regular-file"), "x");
  const RunResult r = run_program(dir, dir.text("regular-file/data"));  // ENOTDIR: root cannot write there either
  EXPECT_EQ(r.exit_code, 101) << r.output;
  EXPECT_THAT(r.output, HasSubstr("error while running application: failed to create the log folder "));
  EXPECT_THAT(r.output, HasSubstr("Not a directory"));
  EXPECT_THAT(r.output, Not(HasSubstr("no display"))) << "start-up went on past the log plug-in";
}

TEST(LogStartup, TheProgramAppliesTheFileRuleToItsLogFile) {
  struct Case {
    const char* name;
    std::size_t size;
    bool kept;
  };
  for (const Case c : {Case{"exactly the limit", 40000, true}, Case{"one byte over", 40001, false}}) {
    SCOPED_TRACE(c.name);
    logtest::TempDir dir;
    const std::string data_home = dir.text("data");
    const std::string path = log_path(data_home);
    fs::create_directories(fs::path(path).parent_path());
    const std::string old = std::string(c.size - 1, 'o') + "\n";
    logtest::write_file(path, old);

    const RunResult r = run_program(dir, data_home);
    EXPECT_EQ(r.exit_code, 101) << r.output;
    EXPECT_THAT(r.output, HasSubstr("no display")) << "start-up stopped before the window, as expected here";
    ASSERT_TRUE(fs::exists(path));
    const std::string now = logtest::read_file(path);
    if (c.kept) {
      EXPECT_EQ(now.substr(0, old.size()), old);
    } else {
      EXPECT_LT(now.size(), 40000u);
      EXPECT_EQ(now.find("ooo"), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator{}), 1);
  }
}

}  // namespace
