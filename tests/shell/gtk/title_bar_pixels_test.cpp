// The overlay title bar's geometry in window pixels: what the page's inset becomes at the
// desktop's text scale, and page values GTK's geometry could not hold.
#include "title_bar_pixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane::shell::gtk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kLimit = 1 << 20;

WindowButtonPlaces row(double strip_height, double x, double y) {
  return {strip_height, {{{x, y}, {x + 20, y}, {x + 40, y}}}};
}

TitleBarPixels pixels(int strip_height, int size, int x, int y, int spacing) {
  return {strip_height, size, {{{x, y}, {x + spacing, y}, {x + 2 * spacing, y}}}};
}

TEST(TitleBarPixels, PlacesAtTheTextScale) {
  const struct {
    WindowButtonPlaces places;
    double scale;
    TitleBarPixels expected;
  } cases[] = {
      {row(38, 12, 12), 1, pixels(38, 14, 12, 12, 20)},  // the default inset
      {row(38, 12, 12), 1.5, pixels(57, 21, 18, 18, 30)},
      {row(28, 8, 7), 2, pixels(56, 28, 16, 14, 40)},  // before the program places them
      // 20.5 at 1.25: halves round away from zero, each number on its own.
      {row(55, 20.5, 20.5), 1.25, {69, 18, {{{26, 26}, {51, 26}, {76, 26}}}}},
      {row(14, -5, 0), 1, pixels(14, 14, -5, 0, 20)},
      // Values from the page that no screen has.
      {row(14, kNaN, 0), 1, {14, 14, {{{0, 0}, {0, 0}, {0, 0}}}}},
      {row(kInfinity, kInfinity, kInfinity), 1, {0, 14, {{{0, 0}, {0, 0}, {0, 0}}}}},
      {row(2e300, 1e300, 1e300),
       1,
       {kLimit, 14, {{{kLimit, kLimit}, {kLimit, kLimit}, {kLimit, kLimit}}}}},
      {row(14, -1e300, 0), 1, {14, 14, {{{-kLimit, 0}, {-kLimit, 0}, {-kLimit, 0}}}}},
      {row(-3, 0, -3), 1, {0, 14, {{{0, -3}, {20, -3}, {40, -3}}}}},
  };
  for (const auto& c : cases) {
    const TitleBarPixels got = title_bar_pixels(c.places, c.scale);
    EXPECT_EQ(got, c.expected) << "strip " << c.places.strip_height << ", close at "
                               << c.places.buttons[0].x << "," << c.places.buttons[0].y
                               << ", scale " << c.scale << ": strip " << got.strip_height
                               << ", close at " << got.buttons[0].x << "," << got.buttons[0].y;
  }
}

}  // namespace
}  // namespace corvane::shell::gtk
