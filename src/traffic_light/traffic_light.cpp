#include "corvane/traffic_light/traffic_light.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::traffic_light {

using shell::NativeView;
using shell::WindowButtonKind;

void position_traffic_lights(shell::NativeWindow* window, double value) {
  if (window == nullptr) return;

  // Every lookup happens before the first change, so a call either changes nothing or
  // applies the whole layout.
  const std::array<NativeView*, 3> buttons = {
      window->standard_window_button(WindowButtonKind::close),
      window->standard_window_button(WindowButtonKind::miniaturize),
      window->standard_window_button(WindowButtonKind::zoom),
  };
  if (std::any_of(buttons.begin(), buttons.end(), [](NativeView* b) { return b == nullptr; }))
    return;
  NativeView* title_bar = buttons[0]->superview();
  if (title_bar == nullptr) return;
  NativeView* container = title_bar->superview();
  if (container == nullptr) return;

  // Only the vertical placement is clamped; NaN counts as 0 there.
  const double inset = std::isnan(value) ? 0.0 : std::max(value, 0.0);

  const shell::Rect close_frame = buttons[0]->frame();
  shell::Rect container_frame = container->frame();
  container_frame.size.height = close_frame.size.height + 2 * inset;
  // Unflipped coordinates: the container's top edge on the window's top edge.
  container_frame.origin.y = window->frame().size.height - container_frame.size.height;
  container->set_frame(container_frame);

  // Measured from where the buttons are now, so repeated calls keep the shell's spacing.
  const double spacing = buttons[1]->frame().origin.x - close_frame.origin.x;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->set_frame_origin({value + static_cast<double>(i) * spacing, inset});
  }
}

void position_traffic_lights(shell::Window& window, double value) {
  position_traffic_lights(window.native_window(), value);
}

}  // namespace corvane::traffic_light
