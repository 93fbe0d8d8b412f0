// A size of the configuration in whole pixels, as GTK takes it.
#pragma once

#include <algorithm>
#include <cmath>

namespace corvane::shell::gtk {

// Rounded, and kept within what a window can be; a value that is not finite is none.
inline int to_size(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 65535.0)));
}

}  // namespace corvane::shell::gtk
