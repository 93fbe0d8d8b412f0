/*
 * Turns the window's state into JSON text and back. `parse` stops at the first thing wrong and
 * returns its error, so a caller gets either a complete state or none. `serialize` writes the same
 * keys, and leaves out the position when there is none. Keys that `parse` does not know are
 * ignored.
 */
#include "corvane/window_state/window_state.h"

#include <nlohmann/json.hpp>

namespace corvane::window_state {
namespace {

using nlohmann::json;

// The integer at `key` when it lies in [low, high].
Result<int> integer(const json& object, const char* key, int low, int high) {
  const auto found = object.find(key);
  if (found == object.end()) return make_error(std::string("no ") + key);
  // A number with a fraction part, even 20.0, is stored as floating point and is rejected here.
  if (!found->is_number_integer()) return make_error(std::string(key) + " is not an integer");
  const auto value = found->get<long long>();
  // Checked before the signed value is used: 18446744073709551615 would read as -1 in a signed
  // 64-bit integer and pass for a position.
  if (found->is_number_unsigned() && found->get<unsigned long long>() > 0x7fffffffULL)
    return make_error(std::string(key) + " is out of range");
  if (value < low || value > high) return make_error(std::string(key) + " is out of range");
  return static_cast<int>(value);
}

// The boolean at `key`; false when there is none.
Result<bool> flag(const json& object, const char* key) {
  const auto found = object.find(key);
  // Only a missing key means false; a key that holds null goes on to the type check and is
  // rejected.
  if (found == object.end()) return false;
  if (!found->is_boolean()) return make_error(std::string(key) + " is not true or false");
  return found->get<bool>();
}

}  // namespace

Result<WindowState> parse(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, malformed text yields a discarded value, which has to be caught before
  // the document is used.
  if (document.is_discarded()) return make_error("not JSON");
  if (!document.is_object()) return make_error("not a JSON object");

  WindowState state;
  auto width = integer(document, "width", 1, kLargestSize);
  if (!width) return width.error();
  auto height = integer(document, "height", 1, kLargestSize);
  if (!height) return height.error();
  state.width = *width;
  state.height = *height;

  const bool has_x = document.contains("x");
  const bool has_y = document.contains("y");
  // One coordinate alone is an error, while none at all leaves the position empty.
  if (has_x != has_y) return make_error("a position needs both x and y");
  if (has_x) {
    auto x = integer(document, "x", -kFarthestPosition, kFarthestPosition);
    if (!x) return x.error();
    auto y = integer(document, "y", -kFarthestPosition, kFarthestPosition);
    if (!y) return y.error();
    state.position = Point{*x, *y};
  }

  auto maximized = flag(document, "maximized");
  if (!maximized) return maximized.error();
  auto fullscreen = flag(document, "fullscreen");
  if (!fullscreen) return fullscreen.error();
  state.maximized = *maximized;
  state.fullscreen = *fullscreen;
  return state;
}

// Ranges are not checked here. The text reads back for sizes from 1 to the largest; a default-made
// state, with width 0, is one that `parse` refuses.
std::string serialize(const WindowState& state) {
  json document = json::object();
  document["width"] = state.width;
  document["height"] = state.height;
  if (state.position) {
    document["x"] = state.position->x;
    document["y"] = state.position->y;
  }
  document["maximized"] = state.maximized;
  document["fullscreen"] = state.fullscreen;
  return document.dump(2) + "\n";
}

}  // namespace corvane::window_state
