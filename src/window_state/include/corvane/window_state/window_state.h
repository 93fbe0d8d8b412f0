// What the program remembers of its main window between runs: the normal size (neither
// maximized nor full screen), where the window was, and whether it was maximized or full
// screen. Kept as a small JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::window_state {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct WindowState {
  // The size the window has when it is neither maximized nor full screen, so that leaving
  // either gives the user's own size back.
  int width = 0, height = 0;
  // The window's top-left corner on the screen; none where the windowing system does not
  // tell programs where their windows are.
  std::optional<Point> position;
  bool maximized = false;
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

// Sizes and positions beyond these are not a window's: a text holding one is malformed.
constexpr int kLargestSize = 32767;
constexpr int kFarthestPosition = 32767;

// The state in `text`, or an error that says what is wrong with it.
Result<WindowState> parse(std::string_view text);
// The JSON text that `parse` reads back into the same state.
std::string serialize(const WindowState& state);

}  // namespace corvane::window_state
