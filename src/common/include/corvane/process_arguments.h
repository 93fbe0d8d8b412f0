// The process's own command line, as the system started it.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The arguments of this process, argv[0] first (read from /proc/self/cmdline); a single
// "corvane-desktop" when they cannot be read.
std::vector<std::string> process_arguments();

}  // namespace corvane
