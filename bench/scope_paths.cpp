// How long the file-system scope takes to judge long paths: a path below the
// home folder of 16,000 and 64,000 parts (refused for its length) and the
// longest path the system takes, 4,095 bytes in 2,047 parts below an existing
// folder of many parts. Prints the median of a few rounds of each.
//   scope_paths [rounds] (default 5)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/fs/scope.h"

namespace {

double median_ms(const shell::fs::Scope& scope, const std::string& path, int rounds, bool& allowed) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    allowed = scope.allows(path);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("zorvi-scope-bench-" + std::to_string(::getpid()));
  // An existing folder of 1,000 parts, so that every resolution walks them.
  std::string deep = home.string();
  ::mkdir(deep.c_str(), 0700);
  for (int i = 0; i < 1000; ++i) {
    deep += "/d";
    ::mkdir(deep.c_str(), 0700);
  }
  ::setenv("HOME", home.c_str(), 1);
  shell::fs::Scope scope;
  scope.set_patterns({"$HOME", "$HOME/**"}, shell::fs::standard_variables("io.zorvi.bench"));
  auto parts = [](std::string path, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) path += "/a";
    return path;
  };
  std::string longest = deep;
  while (longest.size() + 2 < 4096) longest += "/a";
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"home + a/ x 16,000", parts(home.string(), 16000)},
      {"home + a/ x 64,000", parts(home.string(), 64000)},
      {"4,095 bytes, 1,000 existing parts then missing ones", longest},
  };
  for (const auto& c : cases) {
    bool allowed = false;
    const double ms = median_ms(scope, c.path, rounds, allowed);
    std::printf("%-55s %s in %.3f ms (median of %d)\n", c.what, allowed ? "allowed" : "refused", ms, rounds);
  }
  fs::remove_all(home);
  return 0;
}
