#include "corvane/window_state/placement.h"

#include <algorithm>

namespace corvane::window_state {
namespace {

// Whether the window's top strip, from which it is dragged, lies on the area.
bool strip_lies_on(const Rect& area, Point corner, int width) {
  // For a window beside the area the overlap comes out negative and the test fails. A window
  // narrower than the strip has to lie on the area with its whole width.
  const int left = std::max(corner.x, area.x);
  const int right = std::min(corner.x + width, area.x + area.width);
  const bool across = right - left >= std::min(kReachableStripWidth, width);
  const bool down = corner.y >= area.y && corner.y + kReachableStripHeight <= area.y + area.height;
  return across && down;
}

int fit(int size, int area_size, int minimum) {
  // The minimum is applied last and so wins over the area: size 800, area 600 and minimum 700 give
  // 700.
  return std::max(std::min(size, area_size), minimum);
}

}  // namespace

Placement place(const std::optional<WindowState>& saved, const WindowDefaults& defaults,
                std::span<const Rect> work_areas) {
  Placement placement;
  if (!saved) {
    placement.width = std::max(defaults.width, defaults.min_width);
    placement.height = std::max(defaults.height, defaults.min_height);
    placement.maximized = defaults.maximized;
    placement.fullscreen = defaults.fullscreen;
    return placement;
  }
  placement.maximized = saved->maximized;
  placement.fullscreen = saved->fullscreen;
  placement.width = std::max(saved->width, defaults.min_width);
  placement.height = std::max(saved->height, defaults.min_height);
  if (work_areas.empty()) {
    placement.position = saved->position;  // nothing to check it against
    return placement;
  }

  // Each monitor is judged with the size the window would have there: one larger than
  // the monitor is cut to it, and a strip that lay on the monitor at the saved width may
  // lie beside it at the fitted one.
  const Rect* monitor = nullptr;
  if (saved->position) {
    for (const Rect& area : work_areas) {
      if (strip_lies_on(area, *saved->position,
                        fit(placement.width, area.width, defaults.min_width))) {
        monitor = &area;
        break;
      }
    }
  }
  const Rect& area = monitor != nullptr ? *monitor : work_areas.front();
  placement.width = fit(placement.width, area.width, defaults.min_width);
  placement.height = fit(placement.height, area.height, defaults.min_height);
  if (monitor != nullptr) {
    placement.position = saved->position;
  } else if (saved->position) {
    // Centred, or at the monitor's corner when it does not fit: either way its top strip
    // starts on the monitor.
    placement.position = Point{area.x + std::max(0, (area.width - placement.width) / 2),
                               area.y + std::max(0, (area.height - placement.height) / 2)};
  }
  return placement;
}

}  // namespace corvane::window_state
