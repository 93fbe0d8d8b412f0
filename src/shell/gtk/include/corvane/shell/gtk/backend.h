// The GTK 3 / WebKitGTK window shell. Creating the backend touches no display; the
// display is opened when the application runs.
#pragma once

#include <memory>

#include "corvane/shell/app.h"

namespace corvane::shell::gtk {

std::unique_ptr<Backend> make_backend();

}  // namespace corvane::shell::gtk
