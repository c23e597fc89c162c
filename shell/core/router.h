#pragma once
// Routes bridge calls: "plugin:<name>|<command>" to its plug-in after the
// capability check, every other name to the application's command handler.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/context.h"
#include "shell/core/invocation.h"
#include "shell/core/plugin.h"

namespace shell {

using CommandHandler = std::function<bool(Invocation)>;

class Router {
 public:
  Router(const Capability& capability, AppHandle& app);

  void add_plugin(Plugin& plugin);
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

  // Called on the main thread for every admitted bridge call. Answers the call
  // itself when it refuses it.
  void route(Invocation inv);

 private:
  const Capability& capability_;
  AppHandle& app_;
  std::map<std::string, CommandEntry, std::less<>> commands_;  // "plugin:fs|read_dir" → entry
  CommandHandler handler_;
};

// Glob match of a window label against a capability's window pattern ("*", "?").
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace shell
