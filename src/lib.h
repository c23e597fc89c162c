#pragma once

namespace zorvi {

// Assembles the application and runs it until the last window closes. Returns
// the process's exit code.
int run();

}  // namespace zorvi
