#pragma once
// One open call of the dialog plug-in, and the desktop's file chooser that each
// backend implements (dialog.<backend>.cpp).
#include <memory>
#include <string>
#include <vector>

#include "shell/core/invocation.h"
#include "shell/fs/scope.h"

namespace shell::dialog {

struct ChooserRequest {
  Invocation inv;
  std::shared_ptr<fs::Scope> scope;  // what is picked joins it
  bool directory = false;
  bool multiple = false;
};

// Grants what was picked and answers the call (null when nothing was).
void finish(ChooserRequest& req, const std::vector<std::string>& picked);

// Shows the chooser (main thread); its answer goes through finish().
void show_chooser(std::unique_ptr<ChooserRequest> req);

}  // namespace shell::dialog
