#pragma once
#include <string>
#include <vector>

#include "shell/core/app_handle.h"

namespace zorvi {

// Runs on the main loop when a second launch hands over its arguments
// (program path first) and working directory (not used).
void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace zorvi
