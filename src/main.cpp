#include <unistd.h>

#include <cstdio>

#include "context_settings.h"
#include "shell/core/process_args.h"
#include "shell/updater/version_note.h"
#include "src/startup.h"

// The updater reads this from a downloaded program before it installs it.
ZORVI_VERSION_NOTE(ZORVI_SETTING_VERSION)

int main(int argc, char** argv) {
  shell::set_process_args(argc, argv);
  int code = zorvi::run();
  // Command tasks may still be running on the worker pool; end the process
  // without running static destructors under them.
  std::fflush(nullptr);
  _exit(code);
}
