// The overlay title bar of an undecorated window: a container as tall as a title bar
// spanning the window's top edge, holding the three round standard buttons (close,
// minimize, zoom), placed over the web view. It exposes the AppKit-like layer of
// NativeWindow/NativeView in unflipped coordinates (origin bottom left, y upwards), in
// points (the page's CSS pixels), and maps every frame onto GTK's top-left coordinates
// in the window's pixels.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>

#include "corvane/shell/native_window.h"

namespace corvane::shell::gtk {

// Which of the three buttons act, from the window's entry; a button that does not is
// drawn grey and takes no clicks, as on the Mac.
struct TitleBarButtons {
  bool close = true, minimize = true, zoom = true;
};

class TitleBar final : public NativeWindow {
 public:
  // Height of the container before any layout, like a title bar's.
  static constexpr double kInitialHeight = 28;
  static constexpr double kButtonSize = 14;
  static constexpr double kButtonSpacing = 20;
  static constexpr double kFirstButtonX = 8;

  TitleBar(GtkWindow* window, TitleBarButtons buttons);
  ~TitleBar() override;
  TitleBar(const TitleBar&) = delete;
  TitleBar& operator=(const TitleBar&) = delete;

  // The container widget, to be added as an input-transparent overlay child.
  GtkWidget* widget() const;
  // Shows or hides the buttons (hidden while the window is full screen).
  void set_shown(bool shown);

  Rect frame() const override;
  NativeView* standard_window_button(WindowButtonKind kind) override;

 private:
  class View;
  class ButtonView;

  double window_height() const;
  double page_scale() const;
  static void resolution_changed(GObject* screen, GParamSpec*, gpointer self);

  GtkWindow* window_;
  double scale_ = 1;  // window pixels per point
  std::unique_ptr<View> container_;
  std::unique_ptr<View> bar_;
  std::array<std::unique_ptr<ButtonView>, 3> buttons_;
};

}  // namespace corvane::shell::gtk
