// The window layer that the traffic-light layout is written against: a window with its
// three standard buttons and views with frames, in AppKit's unflipped coordinates (origin
// at the bottom left of the superview, y growing upwards). The GTK backend maps these
// onto its overlay title bar; unit tests use a fake.
#pragma once

namespace corvane::shell {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool operator==(const Rect&) const = default;
};

// The standard buttons, with AppKit's values for them.
enum class WindowButtonKind { close = 0, miniaturize = 1, zoom = 2 };

class NativeView {
 public:
  virtual ~NativeView() = default;
  // The containing view, or nullptr at the top of the hierarchy.
  virtual NativeView* superview() = 0;
  // Frame in the superview's coordinates.
  virtual Rect frame() const = 0;
  virtual void set_frame(const Rect& frame) = 0;
  virtual void set_frame_origin(const Point& origin) = 0;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Frame of the whole window in screen coordinates.
  virtual Rect frame() const = 0;
  // nullptr when the window has no such button.
  virtual NativeView* standard_window_button(WindowButtonKind kind) = 0;
};

}  // namespace corvane::shell
