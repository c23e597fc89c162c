/*
 * Keeps a copy of the command line in a function-local static; setting it again replaces the
 * earlier arguments.
 */
#include "shell/core/process_args.h"

namespace shell {

namespace {
std::vector<std::string>& storage() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void set_process_args(int argc, char** argv) { storage().assign(argv, argv + argc); }

const std::vector<std::string>& process_args() { return storage(); }

}  // namespace shell
