// Places the window's three title-bar buttons (close, minimize, zoom) at an inset from
// the window's top left corner, so that they fit the page's own title bar.
#pragma once

#include "corvane/shell/window.h"
#include "corvane/shell/window_buttons.h"

namespace corvane::traffic_light {

// The inset the program uses after the window is built and after every finished load.
inline constexpr double kDefaultInset = 12.0;

// The buttons' places for the inset `value`: the strip is a button's height plus twice
// the inset tall, the buttons sit the inset below the window's top edge, the close button
// `value` from the left edge and the others following at the window's button spacing.
// Only the vertical inset is clamped at 0 (a value that is not a number counts as 0
// there); the horizontal position takes `value` as it is.
shell::WindowButtonPlaces traffic_light_layout(double value);

// Lays the window's buttons out once; a window without them is left as it is.
void position_traffic_lights(shell::Window& window, double value);

}  // namespace corvane::traffic_light
