/*
 * Scales the title bar's places to whole window pixels, passing each number through one clamping
 * and rounding step.
 */
#include "title_bar_pixels.h"

#include <algorithm>
#include <cmath>

namespace corvane::shell::gtk {
namespace {

// Far beyond any screen, far inside an int.
constexpr int kPixelLimit = 1 << 20;

int to_pixels(double value, int low) {
  // NaN would pass through the clamp, so it is caught first.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(
      std::lround(std::clamp(value, static_cast<double>(low), static_cast<double>(kPixelLimit))));
}

}  // namespace

TitleBarPixels title_bar_pixels(const WindowButtonPlaces& places, double scale) {
  TitleBarPixels pixels;
  pixels.strip_height = to_pixels(places.strip_height * scale, 0);
  pixels.button_size = to_pixels(kWindowButtonSize * scale, 0);
  for (std::size_t i = 0; i < places.buttons.size(); ++i) {
    // Corners may be negative: x -3 at scale 1.5 is -4.5, which rounds away from zero to -5.
    pixels.buttons[i] = {to_pixels(places.buttons[i].x * scale, -kPixelLimit),
                         to_pixels(places.buttons[i].y * scale, -kPixelLimit)};
  }
  return pixels;
}

}  // namespace corvane::shell::gtk
