// The overlay title bar of an undecorated window: a strip along the window's top edge
// holding the three round buttons (close, minimize, zoom), placed over the web view. It
// puts them where the places it is given say, at the desktop's text scale.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <optional>

#include "corvane/shell/window_buttons.h"
#include "title_bar_pixels.h"

namespace corvane::shell::gtk {

// Which of the three buttons act, from the window's entry; a button that does not is
// drawn grey and takes no clicks, as on the Mac.
struct TitleBarButtons {
  bool close = true, minimize = true, zoom = true;
};

class TitleBar final {
 public:
  TitleBar(GtkWindow* window, TitleBarButtons buttons);
  ~TitleBar();
  TitleBar(const TitleBar&) = delete;
  TitleBar& operator=(const TitleBar&) = delete;

  // The strip's widget, to be added as an input-transparent overlay child.
  GtkWidget* widget() const;
  // Shows or hides the buttons (hidden while the window is full screen).
  void set_shown(bool shown);
  // Moves the buttons; they stay there, following the text scale, until the next call.
  void place(const WindowButtonPlaces& places);

 private:
  double page_scale() const;
  void apply();
  static void resolution_changed(GObject* screen, GParamSpec*, gpointer self);

  GtkWindow* window_;
  GtkWidget* strip_;
  std::array<GtkWidget*, 3> buttons_{};
  WindowButtonPlaces places_;
  double scale_ = 1;  // window pixels per CSS pixel
  std::optional<TitleBarPixels> applied_;
};

}  // namespace corvane::shell::gtk
