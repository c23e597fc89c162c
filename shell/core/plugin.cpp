/*
 * Builds a plug-in from just a name and a command table, for plug-ins that need no setup.
 */
#include "shell/core/plugin.h"

namespace shell {

namespace {

class CommandsPlugin final : public Plugin {
 public:
  CommandsPlugin(std::string name, std::map<std::string, CommandEntry> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string name() const override { return name_; }
  // Hands out a copy, so a caller such as Router::add_plugin can move the entries out without
  // emptying this table.
  std::map<std::string, CommandEntry> commands() override { return commands_; }

 private:
  std::string name_;
  std::map<std::string, CommandEntry> commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_plugin(std::string name, std::map<std::string, CommandEntry> commands) {
  return std::make_unique<CommandsPlugin>(std::move(name), std::move(commands));
}

}  // namespace shell
