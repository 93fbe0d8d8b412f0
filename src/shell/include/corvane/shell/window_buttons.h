// Where a window's three title-bar buttons (close, minimize, zoom) go: a strip along the
// window's top edge holding them, measured from the window's top left corner in the
// page's CSS pixels, so that the buttons line up with the page's own title bar.
#pragma once

#include <array>

namespace corvane::shell {

// The round buttons as the window draws them: their width and height, and the distance
// from one button's left edge to the next one's.
inline constexpr double kWindowButtonSize = 14;
inline constexpr double kWindowButtonSpacing = 20;

// A button's top left corner.
struct WindowButtonCorner {
  double x = 0;
  double y = 0;
  bool operator==(const WindowButtonCorner&) const = default;
};

struct WindowButtonPlaces {
  // The strip spans the window's width; this is its height.
  double strip_height = 0;
  // Close, minimize and zoom, in that order.
  std::array<WindowButtonCorner, 3> buttons{};
  bool operator==(const WindowButtonPlaces&) const = default;
};

}  // namespace corvane::shell
