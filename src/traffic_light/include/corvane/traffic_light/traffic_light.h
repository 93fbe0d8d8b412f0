// Places the window's three standard buttons (close, miniaturize, zoom) at an inset from
// the window's top left corner, so that they fit the page's own title bar.
#pragma once

#include "corvane/shell/native_window.h"
#include "corvane/shell/window.h"

namespace corvane::traffic_light {

// The inset the program uses after the window is built and after every finished load.
inline constexpr double kDefaultInset = 12.0;

// Lays the buttons out once: the title-bar container (the close button's superview's
// superview) spans the window's top edge and is the button height plus twice the inset
// tall; the buttons sit the inset above its bottom, the close button `value` from the
// left, the others following at their current spacing. When any piece is missing
// nothing changes at all.
void position_traffic_lights(shell::NativeWindow* window, double value);
void position_traffic_lights(shell::Window& window, double value);

}  // namespace corvane::traffic_light
