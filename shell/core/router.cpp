/*
 * Keeps plug-in commands and application commands in separate tables and passes each call to its
 * entry. A name starting with "plugin:" must pass the window pattern and the capability before it
 * is looked up; other names go straight to the application table. Both paths end in run, which
 * picks the thread.
 */
#include "shell/core/router.h"

namespace shell {

Router::Router(const Capability& capability, AppHandle& app) : capability_(capability), app_(app) {}

// merge keeps the entry already present when a name is added twice, whereas add_plugin overwrites
// it.
void Router::add_commands(CommandTable table) { app_commands_.merge(table); }

void Router::add_plugin(Plugin& plugin) {
  for (auto& [name, entry] : plugin.commands()) commands_["plugin:" + plugin.name() + "|" + name] = std::move(entry);
}

bool label_matches(std::string_view pattern, std::string_view label) {
  if (pattern.empty()) return label.empty();
  if (pattern[0] == '*') {
    // Tries the star against each prefix of the label, the empty one included, so "main*" matches
    // both "main" and "main-2".
    for (std::size_t i = 0; i <= label.size(); ++i)
      if (label_matches(pattern.substr(1), label.substr(i))) return true;
    return false;
  }
  if (label.empty()) return false;
  if (pattern[0] != '?' && pattern[0] != label[0]) return false;
  return label_matches(pattern.substr(1), label.substr(1));
}

void Router::run(const CommandEntry& entry, Invocation inv) {
  if (entry.run_on == RunOn::Main) {
    entry.fn(std::move(inv));
    return;
  }
  // std::function needs a copyable callable, so the call is held by a shared pointer and moved out
  // when the task runs.
  auto holder = std::make_shared<Invocation>(std::move(inv));
  app_.spawn([fn = entry.fn, holder]() mutable { fn(std::move(*holder)); });
}

void Router::route(Invocation inv) {
  const std::string name = inv.command();
  if (name.rfind("plugin:", 0) == 0) {
    std::size_t bar = name.find('|');
    if (bar == std::string::npos) {
      inv.reject("Command " + name + " not found");
      return;
    }
    if (!label_matches(capability_.window_pattern, inv.window_label()) || !capability_.allows(name)) {
      inv.reject(name + " not allowed by the capability of window `" + inv.window_label() + "`");
      return;
    }
    auto it = commands_.find(name);
    if (it == commands_.end()) {
      inv.reject("Command " + name + " not found");
      return;
    }
    run(it->second, std::move(inv));
    return;
  }
  // Application commands need no capability entry; names match byte for byte.
  auto it = app_commands_.find(name);
  if (it == app_commands_.end()) {
    inv.reject("Command " + name + " not found");
    return;
  }
  run(it->second, std::move(inv));
}

}  // namespace shell
