// "plugin:path|join": the one path command the interface uses.
#include "shell/core/args.h"
#include "shell/path/join.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

// The first entry that is not a string ends the command by an exception, before anything is
// joined. For an empty list, join gives ".".
void join_paths(Invocation& inv) {
  Json list = decode_sequence(inv.command(), inv.args(), "paths");
  std::vector<std::string> parts;
  for (const Json& p : list) {
    if (!p.is_string())
      throw ArgsError(
          args_error_text(inv.command(), "paths", "invalid type: " + describe_json_value(p) + ", expected a string"));
    parts.push_back(p.get<std::string>());
  }
  inv.resolve(shell::path::join(parts));
}

}  // namespace

// join_paths reports bad entries by throwing and never calls reject itself, hence the rejecting()
// wrapper.
std::unique_ptr<Plugin> path() { return make_plugin("path", {{"join", {RunOn::Worker, rejecting(&join_paths)}}}); }

}  // namespace shell::plugins
