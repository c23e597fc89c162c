#pragma once
// The application builder, the window shell's composition root: the plug-ins,
// the order they are set up in and the table of application commands. The
// order is decided here alone: the single-instance plug-in first of all (a
// second launch hands over and ends in its set-up, before anything else has
// started), then the shell's own (app, path), then the program's in the order
// it registered them. `run` hands them to the backend's engine
// (shell/core/backend.h), which sets them up in that order, creates the window
// of the context and runs the event loop on the calling thread.
#include <memory>
#include <vector>

#include "shell/core/context.h"
#include "shell/core/plugin.h"
#include "shell/core/router.h"
#include "shell/plugins.h"

namespace shell {

class Builder {
 public:
  // The program runs as a single instance: a later launch hands its arguments
  // to `on_second_instance` of the running one and ends.
  Builder& single_instance(plugins::SecondInstanceCallback on_second_instance);
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  Builder& commands(CommandTable table) {
    commands_ = std::move(table);
    return *this;
  }

  // The plug-ins in the order they are set up; the builder keeps none.
  std::vector<std::unique_ptr<Plugin>> take_plugins();

  // Runs until the last window closes; returns the exit code. Throws
  // shell::Error when a plug-in's set-up fails.
  int run(ApplicationContext context);

 private:
  std::unique_ptr<Plugin> single_instance_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandTable commands_;
};

}  // namespace shell
