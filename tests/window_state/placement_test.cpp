#include "corvane/window_state/placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::window_state {
namespace {

// The configuration's window: 1280×800 at first, never below 800×600.
constexpr WindowDefaults kDefaults{1280, 800, 800, 600, false, false};
// One full-HD monitor, and a second one to its right with a panel along its top.
const std::vector<Rect> kOneMonitor = {{0, 0, 1920, 1080}};
// The second monitor covers x from 1920 to 3200 and y from 32 to 1024. Points with y from 0 to 31
// beyond x = 1920 therefore lie on neither monitor.
const std::vector<Rect> kTwoMonitors = {{0, 0, 1920, 1080}, {1920, 32, 1280, 992}};

// An empty `saved` stands for a first start, and an empty `monitors` for a layout that is not
// known. The name is printed when the case fails.
struct Case {
  std::string name;
  std::optional<WindowState> saved;
  std::vector<Rect> monitors;
  Placement expected;
};

TEST(Placement, FollowsTheRules) {
  const std::vector<Case> cases = {
      {"first start: the configured size, placed by the window manager",
       std::nullopt,
       kOneMonitor,
       {1280, 800, std::nullopt, false, false}},
      {"saved size and position",
       WindowState{1000, 700, Point{100, 50}, false, false},
       kOneMonitor,
       {1000, 700, Point{100, 50}, false, false}},
      {"maximized and full screen come back, over the normal size",
       WindowState{1000, 700, Point{100, 50}, true, true},
       kOneMonitor,
       {1000, 700, Point{100, 50}, true, true}},
      {"a size below the minimum grows to it",
       WindowState{300, 200, Point{10, 10}, false, false},
       kOneMonitor,
       {800, 600, Point{10, 10}, false, false}},
      {"a position on no monitor: centred on the first",
       WindowState{1000, 700, Point{5000, 3000}, false, false},
       kOneMonitor,
       {1000, 700, Point{460, 190}, false, false}},
      {"a window that hangs off the right edge, its strip still reachable, stays",
       WindowState{1000, 700, Point{1850, 100}, false, false},
       kOneMonitor,
       {1000, 700, Point{1850, 100}, false, false}},
      {"too little of the strip on the screen: centred",
       WindowState{1000, 700, Point{1870, 100}, false, false},
       kOneMonitor,
       {1000, 700, Point{460, 190}, false, false}},
      {"a top edge above the screen: centred",
       WindowState{1000, 700, Point{100, -5}, false, false},
       kOneMonitor,
       {1000, 700, Point{460, 190}, false, false}},
      {"a top edge too near the bottom for the strip: centred",
       WindowState{1000, 700, Point{100, 1060}, false, false},
       kOneMonitor,
       {1000, 700, Point{460, 190}, false, false}},
      {"on the second monitor: kept there",
       WindowState{1000, 700, Point{2000, 100}, false, false},
       kTwoMonitors,
       {1000, 700, Point{2000, 100}, false, false}},
      {"under the second monitor's panel: centred on the first",
       WindowState{1000, 700, Point{2000, 10}, false, false},
       kTwoMonitors,
       {1000, 700, Point{460, 190}, false, false}},
      {"larger than its monitor now: fitted to it",
       WindowState{2500, 1400, Point{1920, 32}, false, false},
       kTwoMonitors,
       {1280, 992, Point{1920, 32}, false, false}},
      {"larger than the monitor it is centred on: fitted and at its corner",
       WindowState{2500, 1400, Point{-3000, 0}, false, false},
       kOneMonitor,
       {1920, 1080, Point{0, 0}, false, false}},
      {"wider than its monitor, the strip on it only at the saved width: at its corner",
       WindowState{2000, 900, Point{-1500, 100}, false, false},
       {{0, 0, 1000, 800}},
       {1000, 800, Point{0, 0}, false, false}},
      {"wider than its monitor, its strip on it at the fitted width too: kept",
       WindowState{2000, 900, Point{-900, 100}, false, false},
       {{0, 0, 1000, 800}},
       {1000, 800, Point{-900, 100}, false, false}},
      {"cut to the second monitor, where its fitted strip lies: kept there",
       WindowState{2500, 900, Point{1900, 100}, false, false},
       kTwoMonitors,
       {1280, 900, Point{1900, 100}, false, false}},
      {"too wide for both monitors, its fitted strip left of them: on the first",
       WindowState{3000, 900, Point{-1400, 100}, false, false},
       {{0, 0, 1000, 800}, {1000, 0, 1000, 800}},
       {1000, 800, Point{0, 0}, false, false}},
      {"a monitor smaller than the minimum, placed off it: at its corner",
       WindowState{1000, 700, Point{-900, 0}, false, false},
       {{0, 0, 640, 480}},
       {800, 600, Point{0, 0}, false, false}},
      {"a monitor smaller than the minimum: the minimum all the same",
       WindowState{1000, 700, Point{0, 0}, false, false},
       {{0, 0, 640, 480}},
       {800, 600, Point{0, 0}, false, false}},
      {"no position saved: none given",
       WindowState{1000, 700, std::nullopt, true, false},
       kOneMonitor,
       {1000, 700, std::nullopt, true, false}},
      {"no monitors known: the saved position as it is",
       WindowState{1000, 700, Point{5000, 3000}, false, false},
       {},
       {1000, 700, Point{5000, 3000}, false, false}},
  };
  for (const Case& c : cases) {
    const Placement placed = place(c.saved, kDefaults, c.monitors);
    EXPECT_EQ(placed, c.expected) << c.name << ": got " << placed.width << "x" << placed.height
                                  << (placed.position
                                          ? " at " + std::to_string(placed.position->x) + "," +
                                                std::to_string(placed.position->y)
                                          : std::string(" unplaced"));
  }
}

TEST(Placement, ConfiguredStateAppliesOnlyWithoutASavedOne) {
  // Only the maximized flag differs from kDefaults. A saved state that says "not maximized" has to
  // win over it, or a window the user restored to normal size would open maximized again.
  const WindowDefaults maximized{1280, 800, 800, 600, true, false};
  EXPECT_TRUE(place(std::nullopt, maximized, kOneMonitor).maximized);
  EXPECT_FALSE(
      place(WindowState{1000, 700, Point{0, 0}, false, false}, maximized, kOneMonitor).maximized);
}

}  // namespace
}  // namespace corvane::window_state
