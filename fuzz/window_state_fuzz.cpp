// The window-state file. Properties: a state read writes out to a text that reads back the
// same; the place the window starts at keeps its top strip reachable on a monitor and its
// size at least the minimum.
#include <algorithm>

#include "corvane/window_state/placement.h"
#include "corvane/window_state/window_state.h"
#include "fuzz_check.h"

using namespace corvane;
using window_state::Rect;

namespace {

// The second monitor spans y from -200 to 824 and touches the first at x = 1920, so negative
// coordinates and windows across the shared edge are tried too.
constexpr Rect kMonitors[] = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
constexpr window_state::WindowDefaults kDefaults{1200, 800, 400, 300, false, false};

// Needs a placement whose position is set. One monitor alone must show enough of the strip: a
// window at x = 1800 of width 400 shows 120 on the first and 280 on the second, and these are not
// added up.
bool strip_reachable(const window_state::Placement& placement) {
  const window_state::Point at = *placement.position;
  return std::any_of(std::begin(kMonitors), std::end(kMonitors), [&](const Rect& area) {
    // Without any overlap, right minus left is negative and the monitor fails the test.
    const long left = std::max<long>(at.x, area.x);
    const long right = std::min<long>(static_cast<long>(at.x) + placement.width,
                                      static_cast<long>(area.x) + area.width);
    // A window narrower than the strip could never show its full width, so its own width is
    // enough.
    const long need = std::min(window_state::kReachableStripWidth, placement.width);
    return right - left >= need && at.y >= area.y &&
           static_cast<long>(at.y) + window_state::kReachableStripHeight <=
               static_cast<long>(area.y) + area.height;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto state = window_state::parse(text);
  if (!state) return 0;
  const std::string input = fuzz::escaped(text);
  const std::string written = window_state::serialize(*state);
  const auto again = window_state::parse(written);
  // States are compared, not texts, so the input may be written differently from the serialised
  // form.
  fuzz::check(again.ok() && *again == *state, "window_state.round_trip",
              input + " -> " + fuzz::escaped(written));

  const window_state::Placement placement = window_state::place(*state, kDefaults, kMonitors);
  fuzz::check(placement.width >= kDefaults.min_width && placement.height >= kDefaults.min_height,
              "window_state.minimum_size", input);
  // The minimum size holds with or without a position; reachability can only be judged with one.
  if (placement.position) {
    fuzz::check(strip_reachable(placement), "window_state.reachable",
                input + " -> " + std::to_string(placement.position->x) + "," +
                    std::to_string(placement.position->y) + " " + std::to_string(placement.width) +
                    "x" + std::to_string(placement.height));
  }
  return 0;
}
