#include "title_bar.h"

#include "title_bar_button.h"

namespace corvane::shell::gtk {
namespace {

// Where the buttons are until the program places them: in a strip as tall as a title
// bar, centred in it, a little in from the left edge.
WindowButtonPlaces unplaced() {
  constexpr double kStripHeight = 28;
  constexpr double kFirstButtonX = 8;
  WindowButtonPlaces places;
  places.strip_height = kStripHeight;
  for (std::size_t i = 0; i < places.buttons.size(); ++i) {
    places.buttons[i] = {kFirstButtonX + static_cast<double>(i) * kWindowButtonSpacing,
                         (kStripHeight - kWindowButtonSize) / 2};
  }
  return places;
}

}  // namespace

TitleBar::TitleBar(GtkWindow* window, TitleBarButtons buttons)
    : window_(window), strip_(gtk_fixed_new()), places_(unplaced()) {
  scale_ = page_scale();
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "notify::resolution",
                   G_CALLBACK(resolution_changed), this);
  gtk_widget_set_name(strip_, "title-bar");
  gtk_widget_set_halign(strip_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(strip_, GTK_ALIGN_START);
  keep_out_of_tab_order(strip_);
  // Our own reference: GTK may drop the widget first when the window is destroyed.
  g_object_ref_sink(strip_);
  const std::array<bool, 3> acts = {buttons.close, buttons.minimize, buttons.zoom};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = make_title_bar_button(static_cast<TitleBarButtonKind>(i), acts[i]);
    gtk_fixed_put(GTK_FIXED(strip_), buttons_[i], 0, 0);
  }
  apply();
}

TitleBar::~TitleBar() {
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
  g_object_unref(strip_);
}

GtkWidget* TitleBar::widget() const {
  return strip_;
}

void TitleBar::set_shown(bool shown) {
  gtk_widget_set_visible(strip_, shown);
}

void TitleBar::place(const WindowButtonPlaces& places) {
  places_ = places;
  apply();
}

// Each GTK setter queues a new layout of the window (a move inside a GtkFixed even when
// nothing moves), and the page may place the buttons as often as it likes, so only what
// differs from the last pixels is passed on.
void TitleBar::apply() {
  const TitleBarPixels pixels = title_bar_pixels(places_, scale_);
  if (!applied_ || applied_->strip_height != pixels.strip_height) {
    gtk_widget_set_size_request(strip_, -1, pixels.strip_height);
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (!applied_ || applied_->button_size != pixels.button_size) {
      gtk_widget_set_size_request(buttons_[i], pixels.button_size, pixels.button_size);
    }
    if (!applied_ || applied_->buttons[i] != pixels.buttons[i]) {
      gtk_fixed_move(GTK_FIXED(strip_), buttons_[i], pixels.buttons[i].x, pixels.buttons[i].y);
    }
  }
  applied_ = pixels;
}

// WebKit draws the page larger by the desktop's text scale: the screen's resolution, which
// GTK sets from Xft.dpi and GDK_DPI_SCALE, over the 96 dots of a CSS inch. The buttons,
// their spacing and the page's inset follow it, so that they stay lined up with the
// page's own title bar.
double TitleBar::page_scale() const {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  const double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

void TitleBar::resolution_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<TitleBar*>(data);
  self->scale_ = self->page_scale();
  self->apply();
}

}  // namespace corvane::shell::gtk
