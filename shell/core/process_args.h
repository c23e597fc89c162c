#pragma once
// The process's own command-line arguments (program path first), recorded by
// the process entry for the plug-ins that read them.
#include <string>
#include <vector>

namespace shell {

void set_process_args(int argc, char** argv);
const std::vector<std::string>& process_args();

}  // namespace shell
