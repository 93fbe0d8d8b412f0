#include "corvane/traffic_light/traffic_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes.h"

namespace corvane::main::testing {
namespace {

using corvane::traffic_light::position_traffic_lights;

struct LayoutCase {
  double value;
  double container_height;  // close button height (16) + 2 * clamped inset
  double container_y;       // window height (800) - container height
  double first_x;           // the value itself, unclamped
  double y;                 // the clamped inset
};

class TrafficLightLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TrafficLightLayout, PlacesContainerAndButtons) {
  const LayoutCase& c = GetParam();
  FakeNativeWindow window;
  position_traffic_lights(&window, c.value);

  EXPECT_EQ(window.container.frame_, (Rect{{0, c.container_y}, {1280, c.container_height}}));
  // The spacing of the shell's own layout (20) is kept.
  EXPECT_EQ(window.close.frame_.origin, (Point{c.first_x, c.y}));
  EXPECT_EQ(window.miniaturize.frame_.origin, (Point{c.first_x + 20, c.y}));
  EXPECT_EQ(window.zoom.frame_.origin, (Point{c.first_x + 40, c.y}));
  // Sizes never change, nor does the title-bar view.
  EXPECT_EQ(window.close.frame_.size, (Size{14, 16}));
  EXPECT_EQ(window.bar.changes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TrafficLightLayout,
    ::testing::Values(LayoutCase{0, 16, 784, 0, 0},            // as tall as a button
                      LayoutCase{12, 40, 760, 12, 12},         // the program's default
                      LayoutCase{-5, 16, 784, -5, 0},          // x keeps the negative value
                      LayoutCase{20.5, 57, 743, 20.5, 20.5}),  // fractions pass through

    [](const ::testing::TestParamInfo<LayoutCase>& param_info) {
      const double v = param_info.param.value;
      std::string name = std::to_string(static_cast<int>(v * 10));
      return (v < 0 ? "minus" + name.substr(1) : name);
    });

TEST(TrafficLights, NotANumberCountsAsZeroOnlyVertically) {
  FakeNativeWindow window;
  position_traffic_lights(&window, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(window.container.frame_, (Rect{{0, 784}, {1280, 16}}));
  EXPECT_EQ(window.close.frame_.origin.y, 0);
  // The horizontal position takes the value as it is; the shell's layer keeps such
  // values off the screen's geometry.
  EXPECT_TRUE(std::isnan(window.close.frame_.origin.x));
}

TEST(TrafficLights, RepeatedCallsGiveTheSameLayout) {
  FakeNativeWindow once;
  position_traffic_lights(&once, 20);
  FakeNativeWindow twice;
  position_traffic_lights(&twice, 20);
  position_traffic_lights(&twice, 20);
  EXPECT_EQ(twice.container.frame_, once.container.frame_);
  EXPECT_EQ(twice.close.frame_, once.close.frame_);
  EXPECT_EQ(twice.miniaturize.frame_, once.miniaturize.frame_);
  EXPECT_EQ(twice.zoom.frame_, once.zoom.frame_);
}

TEST(TrafficLights, LaterCallsStartFromTheCurrentSpacing) {
  FakeNativeWindow window;
  position_traffic_lights(&window, 30);
  position_traffic_lights(&window, 12);
  EXPECT_EQ(window.close.frame_.origin, (Point{12, 12}));
  EXPECT_EQ(window.miniaturize.frame_.origin, (Point{32, 12}));
  EXPECT_EQ(window.zoom.frame_.origin, (Point{52, 12}));
}

TEST(TrafficLights, MissingButtonChangesNothing) {
  for (auto kind :
       {WindowButtonKind::close, WindowButtonKind::miniaturize, WindowButtonKind::zoom}) {
    FakeNativeWindow window;
    window.missing_button = kind;
    position_traffic_lights(&window, 12);
    EXPECT_EQ(window.changes(), 0) << static_cast<int>(kind);
  }
}

TEST(TrafficLights, MissingSuperviewsChangeNothing) {
  FakeNativeWindow no_bar;
  no_bar.close.superview_ = nullptr;
  position_traffic_lights(&no_bar, 12);
  EXPECT_EQ(no_bar.changes(), 0);

  FakeNativeWindow no_container;
  no_container.bar.superview_ = nullptr;
  position_traffic_lights(&no_container, 12);
  EXPECT_EQ(no_container.changes(), 0);
}

TEST(TrafficLights, WindowWithoutNativeLayerIsLeftAlone) {
  position_traffic_lights(static_cast<NativeWindow*>(nullptr), 12);  // must not crash
}

}  // namespace
}  // namespace corvane::main::testing
