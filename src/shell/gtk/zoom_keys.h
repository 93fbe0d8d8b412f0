// The page zoom keys of a window whose entry turns them on: Ctrl with plus (or =) zooms
// in, with minus zooms out, with 0 goes back to 100 %, the keypad's keys included. A window
// without them leaves the keys to the page, which is the web view's own behaviour.
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace corvane::shell::gtk {

inline constexpr double kMinZoomLevel = 0.3;
inline constexpr double kMaxZoomLevel = 3.0;
inline constexpr double kZoomStep = 1.1;

// The web view's zoom level after the key press, or nullopt when the press is no zoom key.
std::optional<double> zoom_level_after_key(guint keyval, GdkModifierType state, double level);

}  // namespace corvane::shell::gtk
