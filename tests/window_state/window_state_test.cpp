/*
 * Tests the text form of a window state: serialize() and parse() have to be inverses, and parse()
 * has to refuse whatever does not describe a complete, in-range state. No file is involved; the
 * texts are passed directly.
 */
#include "corvane/window_state/window_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::window_state {
namespace {

TEST(WindowStateText, ReadsBackWhatItWrites) {
  // Covers a state without a position, negative coordinates as on a monitor left of the first, and
  // the extreme values, which still have to be accepted.
  const std::vector<WindowState> states = {
      {1000, 700, Point{120, 80}, false, false},
      {1280, 800, std::nullopt, false, false},
      {800, 600, Point{-1800, -20}, true, false},
      {1920, 1080, Point{0, 0}, false, true},
      {kLargestSize, 1, Point{kFarthestPosition, -kFarthestPosition}, true, true},
  };
  for (const WindowState& state : states) {
    const std::string text = serialize(state);
    auto read = parse(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(*read, state) << text;
  }
}

TEST(WindowStateText, ReadsAFileWrittenByHand) {
  // Key order is free, an unknown key is ignored, and absent flags read as false.
  auto read = parse(R"({"height": 700, "width": 1000, "x": 5, "y": 6, "note": "kept"})");
  ASSERT_TRUE(read) << read.error().message;
  // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(*read, (WindowState{1000, 700, Point{5, 6}, false, false}));
}

TEST(WindowStateText, RefusesMalformedTexts) {
  // Numbers have to be JSON integers, so 1e3 is refused although it equals 1000.
  // 18446744073709551615 is 2^64 - 1, which must not wrap to a small or negative size. A lone x or
  // y is an error rather than "no position".
  const std::vector<std::string> texts = {
      "",
      "not json",
      "{\"width\": 1000, \"height\": 700",
      "[1000, 700]",
      "null",
      "{}",
      R"({"width": 1000})",
      R"({"height": 700})",
      R"({"width": 0, "height": 700})",
      R"({"width": -1000, "height": 700})",
      R"({"width": 1000.5, "height": 700})",
      R"({"width": "1000", "height": 700})",
      R"({"width": 1000, "height": 99999})",
      R"({"width": 1000, "height": 1e3})",
      R"({"width": 18446744073709551615, "height": 700})",
      R"({"width": 1000, "height": 700, "x": 10})",
      R"({"width": 1000, "height": 700, "y": 10})",
      R"({"width": 1000, "height": 700, "x": "10", "y": 10})",
      R"({"width": 1000, "height": 700, "x": 10, "y": -40000})",
      R"({"width": 1000, "height": 700, "maximized": "yes"})",
      R"({"width": 1000, "height": 700, "fullscreen": 1})",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(parse(text)) << text;
  }
}

}  // namespace
}  // namespace corvane::window_state
