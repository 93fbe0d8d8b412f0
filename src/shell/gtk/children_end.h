// The end of a run waits for the processes the program started, turning the main loop
// meanwhile: WebKit's part in ending its processes runs on this loop.
#pragma once

#include <chrono>

namespace corvane::shell::gtk {

// Turns the main context until every child of this process has ended or `limit` has
// passed, whichever comes first.
void let_children_end(std::chrono::milliseconds limit);

}  // namespace corvane::shell::gtk
