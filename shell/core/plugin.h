#pragma once
// A plug-in of the window shell. Plug-ins are set up in the order they were
// registered; each gets its entry of the plug-in settings. A plug-in serves the
// bridge commands "plugin:<name>|<command>".
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/app_handle.h"
#include "shell/core/invocation.h"
#include "shell/core/json.h"

namespace shell {

enum class RunOn {
  Main,    // GTK / WebKit work: runs inline on the main loop
  Worker,  // I/O: runs on the worker pool
};

struct CommandEntry {
  RunOn run_on = RunOn::Worker;
  std::function<void(Invocation)> fn;
};

// A command whose body answers the call itself; whatever the body throws
// rejects the call with the exception's text. The body takes the call by
// reference and must not throw once it has moved the call away.
template <typename Body>
std::function<void(Invocation)> rejecting(Body body) {
  return [body](Invocation inv) {
    try {
      body(inv);
    } catch (const std::exception& e) {
      inv.reject(e.what());
    }
  };
}

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;

  // Called once, in the order the builder decides (shell/builder.h), before
  // any window exists. Throwing stops start-up (exit code 101). `settings` is this plug-in's entry of the
  // plug-in settings, or null.
  virtual void setup(AppHandle& app, const Json& settings) {
    (void)app;
    (void)settings;
  }

  // The commands this plug-in serves, by command name (without the prefix).
  virtual std::map<std::string, CommandEntry> commands() { return {}; }
};

// A plug-in that is its name and its commands only (no set-up).
std::unique_ptr<Plugin> make_plugin(std::string name, std::map<std::string, CommandEntry> commands);

}  // namespace shell
