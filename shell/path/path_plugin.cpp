// "plugin:path|join": the one path command the interface uses.
#include "shell/core/args.h"
#include "shell/path/join.h"
#include "shell/plugins.h"

namespace shell::plugins {

namespace {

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

class PathPlugin final : public Plugin {
 public:
  std::string name() const override { return "path"; }
  std::map<std::string, CommandEntry> commands() override {
    return {{"join", {RunOn::Worker, rejecting(&join_paths)}}};
  }
};

}  // namespace

std::unique_ptr<Plugin> path() { return std::make_unique<PathPlugin>(); }

}  // namespace shell::plugins
