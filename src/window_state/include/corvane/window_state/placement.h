// Where and how large the main window starts: the remembered state checked against the
// configuration's minimum size and the monitors there are now.
#pragma once

#include <optional>
#include <span>

#include "corvane/window_state/window_state.h"

namespace corvane::window_state {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The configuration's window: its first-start size and state, and its minimum size.
struct WindowDefaults {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool maximized = false, fullscreen = false;
};

struct Placement {
  int width = 0, height = 0;
  // Where to put the window's top-left corner; none leaves it to the window manager.
  std::optional<Point> position;
  bool maximized = false, fullscreen = false;
  bool operator==(const Placement&) const = default;
};

// The height of the window's top strip (its drag region and round buttons), which must
// lie on a monitor for the window to be kept where it was, for this much of its width.
constexpr int kReachableStripHeight = 28;
constexpr int kReachableStripWidth = 64;

// What to apply before the window is first shown. Without a saved state: the defaults,
// placed by the window manager. With one: its size, never below the minimum nor (down to
// the minimum) beyond the monitor it lands on; its position when the window's top strip
// (at the size the window will have there) lies on one of `work_areas`, otherwise
// centred on the first of them (the primary monitor), or at its corner when it does not
// fit; its maximized and full-screen state.
Placement place(const std::optional<WindowState>& saved, const WindowDefaults& defaults,
                std::span<const Rect> work_areas);

}  // namespace corvane::window_state
