/*
 * Works out the three button corners from one inset and hands them to the window.
 */
#include "corvane/traffic_light/traffic_light.h"

#include <algorithm>
#include <cmath>

namespace corvane::traffic_light {

shell::WindowButtonPlaces traffic_light_layout(double value) {
  // NaN needs its own test: std::max(NaN, 0.0) returns NaN.
  const double inset = std::isnan(value) ? 0.0 : std::max(value, 0.0);
  shell::WindowButtonPlaces places;
  places.strip_height = shell::kWindowButtonSize + 2 * inset;
  for (std::size_t i = 0; i < places.buttons.size(); ++i) {
    // An inset of 12 gives x 12, 32, 52 and y 12; -5 gives x -5, 15, 35 and y 0.
    places.buttons[i] = {value + static_cast<double>(i) * shell::kWindowButtonSpacing, inset};
  }
  return places;
}

void position_traffic_lights(shell::Window& window, double value) {
  window.place_window_buttons(traffic_light_layout(value));
}

}  // namespace corvane::traffic_light
