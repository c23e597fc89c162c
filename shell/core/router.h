#pragma once
// Routes bridge calls: "plugin:<name>|<command>" to its plug-in after the
// capability check, every other name to the application's own commands. Both
// tables have one shape, so the thread a command runs on is chosen here only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/context.h"
#include "shell/core/invocation.h"
#include "shell/core/plugin.h"

namespace shell {

// The application's commands by exact name; they need no capability entry.
using CommandTable = std::map<std::string, CommandEntry, std::less<>>;

class Router {
 public:
  Router(const Capability& capability, AppHandle& app);

  void add_plugin(Plugin& plugin);
  void add_commands(CommandTable table);

  // Called on the main thread for every admitted bridge call. Answers the call
  // itself when it refuses it.
  void route(Invocation inv);

 private:
  const Capability& capability_;
  AppHandle& app_;
  void run(const CommandEntry& entry, Invocation inv);

  std::map<std::string, CommandEntry, std::less<>> commands_;  // "plugin:fs|read_dir" → entry
  CommandTable app_commands_;
};

// Glob match of a window label against a capability's window pattern ("*", "?").
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace shell
