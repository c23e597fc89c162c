#include <unistd.h>

#include <cstdio>

#include "shell/core/process_args.h"
#include "src/lib.h"

int main(int argc, char** argv) {
  shell::set_process_args(argc, argv);
  int code = zorvi::run();
  // Command tasks may still be running on the worker pool; end the process
  // without running static destructors under them.
  std::fflush(nullptr);
  _exit(code);
}
