// The overlay title bar's geometry in the window's pixels, from the buttons' places in the
// page's CSS pixels and the desktop's text scale. No GTK: the title bar hands the result to
// its widgets as it is.
#pragma once

#include <array>

#include "corvane/shell/window_buttons.h"

namespace corvane::shell::gtk {

struct PixelCorner {
  int x = 0;
  int y = 0;
  bool operator==(const PixelCorner&) const = default;
};

struct TitleBarPixels {
  int strip_height = 0;
  int button_size = 0;
  std::array<PixelCorner, 3> buttons{};  // close, minimize, zoom
  bool operator==(const TitleBarPixels&) const = default;
};

// `scale` is window pixels per CSS pixel. The places come from page values: every number
// is rounded to the nearest pixel and kept inside what GTK's int geometry can hold, one
// that is not finite becoming 0, and heights and sizes never below 0.
TitleBarPixels title_bar_pixels(const WindowButtonPlaces& places, double scale);

}  // namespace corvane::shell::gtk
