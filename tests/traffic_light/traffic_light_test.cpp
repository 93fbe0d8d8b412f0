#include "corvane/traffic_light/traffic_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane::traffic_light {
namespace {

using shell::WindowButtonPlaces;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Equal, or both not a number: the horizontal position passes such a value through.
bool same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

TEST(TrafficLightLayout, PlacesFromTheInset) {
  const struct {
    double value;
    double strip_height;  // a 14-pixel button and twice the clamped inset
    double close_x;       // the value itself; minimize and zoom 20 and 40 further right
    double y;             // the clamped inset
  } cases[] = {
      {12, 38, 12, 12},        // the program's default
      {0, 14, 0, 0},           // the strip as tall as a button
      {-5, 14, -5, 0},         // only the vertical inset is clamped
      {20.5, 55, 20.5, 20.5},  // fractions pass through
      {kNaN, 14, kNaN, 0},     // not a number counts as 0 vertically
      {kInfinity, kInfinity, kInfinity, kInfinity},
      {-kInfinity, 14, -kInfinity, 0},
  };
  for (const auto& c : cases) {
    const WindowButtonPlaces places = traffic_light_layout(c.value);
    const std::string label = "value " + std::to_string(c.value);
    EXPECT_TRUE(same(places.strip_height, c.strip_height)) << label << ": " << places.strip_height;
    for (std::size_t i = 0; i < places.buttons.size(); ++i) {
      const double x = c.close_x + static_cast<double>(i) * 20;
      EXPECT_TRUE(same(places.buttons[i].x, x))
          << label << ", button " << i << ": " << places.buttons[i].x << " for " << x;
      EXPECT_TRUE(same(places.buttons[i].y, c.y)) << label << ", button " << i;
    }
  }
}

class RecordingWindow final : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  void evaluate_script(const std::string&) override {}
  void place_window_buttons(const WindowButtonPlaces& places) override { placed.push_back(places); }
  Status start_dragging() override { return {}; }
  Status start_resize_dragging(shell::ResizeDirection) override { return {}; }

  std::vector<WindowButtonPlaces> placed;

 private:
  std::string label_ = "main";
};

TEST(PositionTrafficLights, HandsTheWindowItsLayoutAtEveryCall) {
  RecordingWindow window;
  position_traffic_lights(window, 20.5);
  position_traffic_lights(window, 20.5);
  const WindowButtonPlaces expected{55, {{{20.5, 20.5}, {40.5, 20.5}, {60.5, 20.5}}}};
  EXPECT_EQ(window.placed, (std::vector<WindowButtonPlaces>{expected, expected}));
}

}  // namespace
}  // namespace corvane::traffic_light
