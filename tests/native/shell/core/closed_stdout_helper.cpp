// Started with standard output closed: opens the log file (which then gets
// descriptor 1), writes one record and exits 0 when descriptor 1 was indeed
// reused, 2 otherwise, 1 on a set-up failure.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "shell/core/log.h"
#include "shell/core/log_output.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  try {
    const int fd = zlog::open_log_file(argv[1], "zorvi.log");
    zlog::set_file_output(fd);
    zlog::set_max_level(zlog::Level::Debug);
    ZLOG_INFO("zorvi_lib", "written once");
    return fd == STDOUT_FILENO ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
