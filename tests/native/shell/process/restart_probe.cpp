// Started by restart_test.cpp. Each run appends one line to $PROBE_OUT:
//   <inode of the running image> <path the restart would start> <args...>
// The first run then replaces its executable file with a copy (a new inode,
// as an update installs it) and starts itself again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/core/process_args.h"
#include "shell/process/restart.h"

int main(int argc, char** argv) {
  shell::set_process_args(argc, argv);
  const char* out_path = std::getenv("PROBE_OUT");
  if (!out_path) return 2;
  int runs = 0;
  {
    std::ifstream in(out_path);
    for (std::string line; std::getline(in, line);) ++runs;
  }
  struct stat self;
  if (::stat("/proc/self/exe", &self) != 0) return 3;
  std::ostringstream line;
  line << self.st_ino << " " << shell::process::executable_path();
  for (int i = 1; i < argc; ++i) line << " " << argv[i];
  {
    std::ofstream out(out_path, std::ios::app);
    out << line.str() << "\n";
  }
  if (runs > 0) return 0;

  const std::string exe = shell::process::executable_path();
  {
    std::ifstream src("/proc/self/exe", std::ios::binary);
    std::ofstream dst(exe + ".new", std::ios::binary);
    dst << src.rdbuf();
  }
  ::chmod((exe + ".new").c_str(), 0755);
  if (::rename((exe + ".new").c_str(), exe.c_str()) != 0) return 4;
  std::string error;
  if (!shell::process::start_again(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 5;
  }
  return 0;
}
