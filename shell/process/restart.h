#pragma once
// Starting the program again: the same arguments and environment, from the
// executable now installed at the running one's path (after an update the
// running image is the old, replaced file).
#include <string>

namespace shell::process {

// The path the running executable was started from, also when that file has
// since been replaced or removed.
std::string executable_path();

// Starts the new process; false (with the reason) when it could not be started.
bool start_again(std::string& error);

}  // namespace shell::process
