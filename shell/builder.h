#pragma once
// The application builder, the window shell's composition root: plug-ins in
// registration order and the table of application commands. `run` puts the
// shell's own plug-ins ahead of them and hands all to the backend's engine
// (shell/core/backend.h), which sets them up in that order, creates the window
// of the context and runs the event loop on the calling thread.
#include <memory>
#include <vector>

#include "shell/core/context.h"
#include "shell/core/plugin.h"
#include "shell/core/router.h"

namespace shell {

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  Builder& commands(CommandTable table) {
    commands_ = std::move(table);
    return *this;
  }

  // Runs until the last window closes; returns the exit code. Throws
  // shell::Error when a plug-in's set-up fails.
  int run(ApplicationContext context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandTable commands_;
};

}  // namespace shell
