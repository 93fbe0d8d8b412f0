#include "title_bar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "title_bar_button.h"

namespace corvane::shell::gtk {
namespace {

// Frames come from page values (set_traffic_light_y); keep what reaches GTK finite and
// inside what its int and int16 geometry can hold.
int to_pixels(double value, int low, int high) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(
      std::lround(std::clamp(value, static_cast<double>(low), static_cast<double>(high))));
}

constexpr int kPixelLimit = 1 << 20;

}  // namespace

namespace {

// What a view last handed to GTK. Each setter queues a new layout of the window (a move
// inside a GtkFixed even when nothing moves), and the page may set the buttons' inset
// as often as it likes, so a value is passed on only when it differs from the last one.
class AppliedGeometry {
 public:
  void set_margins(GtkWidget* widget, int top, int start) {
    if (top == margin_top_ && start == margin_start_) return;
    margin_top_ = top;
    margin_start_ = start;
    gtk_widget_set_margin_top(widget, top);
    gtk_widget_set_margin_start(widget, start);
  }

  void set_size(GtkWidget* widget, int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    gtk_widget_set_size_request(widget, width, height);
  }

  void move(GtkFixed* fixed, GtkWidget* widget, int x, int y) {
    if (moved_ && x == x_ && y == y_) return;
    moved_ = true;
    x_ = x;
    y_ = y;
    gtk_fixed_move(fixed, widget, x, y);
  }

 private:
  int margin_top_ = -1;
  int margin_start_ = -1;
  int width_ = -2;  // -1 is GTK's "natural size"
  int height_ = -2;
  bool moved_ = false;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace

// A view backed by a GtkFixed. Its frame is kept in unflipped coordinates; GTK positions
// are derived from it and the superview's height, so, as in AppKit, a view keeps its
// distance from the bottom of its superview when the superview's height changes.
class TitleBar::View : public NativeView {
 public:
  View(TitleBar& owner, View* superview, GtkWidget* widget, Rect frame)
      : owner_(owner), superview_(superview), widget_(widget), frame_(frame) {
    if (superview_ != nullptr) superview_->children_.push_back(this);
  }

  NativeView* superview() override { return superview_; }

  Rect frame() const override {
    Rect frame = frame_;
    if (superview_ == nullptr) {
      // The container is pinned to the window's top edge and spans its width.
      const double window_height = owner_.window_height();
      frame.origin.y = window_height - top_margin_ - frame_.size.height;
      frame.size.width = window_width();
    }
    return frame;
  }

  void set_frame(const Rect& frame) override {
    frame_ = frame;
    apply();
  }

  void set_frame_origin(const Point& origin) override {
    frame_.origin = origin;
    apply();
  }

  GtkWidget* widget() const { return widget_; }
  double height() const { return frame_.size.height; }

  // Frames are in points, the page's CSS pixels; GTK gets them in the window's pixels.
  void apply() {
    const double scale = owner_.scale_;
    const int height = to_pixels(frame_.size.height * scale, 0, kPixelLimit);
    if (superview_ == nullptr) {
      // The container: an overlay child, horizontally filling the window.
      top_margin_ =
          std::clamp(owner_.window_height() - frame_.origin.y - frame_.size.height, 0.0, 32767.0);
      applied_.set_margins(widget_, to_pixels(top_margin_ * scale, 0, 32767),
                           to_pixels(frame_.origin.x * scale, 0, 32767));
      applied_.set_size(widget_, -1, height);
    } else {
      const double top = superview_->height() - frame_.origin.y - frame_.size.height;
      applied_.set_size(widget_, to_pixels(frame_.size.width * scale, 0, kPixelLimit), height);
      applied_.move(GTK_FIXED(superview_->widget()), widget_,
                    to_pixels(frame_.origin.x * scale, -kPixelLimit, kPixelLimit),
                    to_pixels(top * scale, -kPixelLimit, kPixelLimit));
    }
    for (View* child : children_) {
      // The title-bar view fills the container, as its autoresizing does on the Mac.
      if (child->fills_superview_) {
        child->frame_ = {{0, 0}, {frame_.size.width, frame_.size.height}};
      }
      child->apply();
    }
  }

  void set_fills_superview() { fills_superview_ = true; }

 private:
  double window_width() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(owner_.window_, &width, &height);
    return width / owner_.scale_;
  }

  TitleBar& owner_;
  View* superview_;
  GtkWidget* widget_;
  Rect frame_;
  double top_margin_ = 0;
  AppliedGeometry applied_;
  bool fills_superview_ = false;
  std::vector<View*> children_;
};

class TitleBar::ButtonView final : public View {
 public:
  ButtonView(TitleBar& owner, View* superview, GtkWidget* widget, Rect frame, WindowButtonKind kind)
      : View(owner, superview, widget, frame), kind_(kind) {}
  WindowButtonKind kind() const { return kind_; }

 private:
  WindowButtonKind kind_;
};

TitleBar::TitleBar(GtkWindow* window, TitleBarButtons buttons) : window_(window) {
  scale_ = page_scale();
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "notify::resolution",
                   G_CALLBACK(resolution_changed), this);
  GtkWidget* container = gtk_fixed_new();
  gtk_widget_set_name(container, "title-bar-container");
  gtk_widget_set_halign(container, GTK_ALIGN_FILL);
  gtk_widget_set_valign(container, GTK_ALIGN_START);
  GtkWidget* bar = gtk_fixed_new();
  gtk_widget_set_name(bar, "title-bar");
  gtk_container_add(GTK_CONTAINER(container), bar);
  keep_out_of_tab_order(container);

  // Hold our own references: the views outlive nothing, but GTK may drop the widgets
  // first when the window is destroyed.
  g_object_ref_sink(container);
  const double width = 0;
  container_ =
      std::make_unique<View>(*this, nullptr, container, Rect{{0, 0}, {width, kInitialHeight}});
  bar_ =
      std::make_unique<View>(*this, container_.get(), bar, Rect{{0, 0}, {width, kInitialHeight}});
  bar_->set_fills_superview();
  const std::array<bool, 3> acts = {buttons.close, buttons.minimize, buttons.zoom};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const auto kind = static_cast<WindowButtonKind>(i);
    GtkWidget* button = make_title_bar_button(kind, acts[i]);
    gtk_fixed_put(GTK_FIXED(bar), button, 0, 0);
    const Rect frame{{kFirstButtonX + static_cast<double>(i) * kButtonSpacing,
                      (kInitialHeight - kButtonSize) / 2},
                     {kButtonSize, kButtonSize}};
    buttons_[i] = std::make_unique<ButtonView>(*this, bar_.get(), button, frame, kind);
  }
  // Position everything from the initial frames: the container's origin y puts it at the
  // top of the window.
  Rect initial = container_->frame();
  initial.origin.y = window_height() - kInitialHeight;
  container_->set_frame(initial);
}

TitleBar::~TitleBar() {
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
  g_object_unref(container_->widget());
}

GtkWidget* TitleBar::widget() const {
  return container_->widget();
}

void TitleBar::set_shown(bool shown) {
  gtk_widget_set_visible(container_->widget(), shown);
}

double TitleBar::window_height() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  return height / scale_;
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
  self->container_->apply();
}

// The window's client area on the screen. The position is the one GDK keeps from the X
// server's configure notifications: gtk_window_get_position asks the server (several
// round trips) each time, and the page may set the buttons' inset in a tight loop.
Rect TitleBar::frame() const {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gdk_window_get_position(gdk_window, &x, &y);
  }
  gtk_window_get_size(window_, &width, &height);
  // Screen coordinates with the origin at the bottom left of the (primary) screen.
  int screen_height = 0;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_monitor(display, 0) : nullptr;
  if (monitor != nullptr) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    screen_height = geometry.y + geometry.height;
  }
  return Rect{{x / scale_, (screen_height - y - height) / scale_},
              {width / scale_, height / scale_}};
}

NativeView* TitleBar::standard_window_button(WindowButtonKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

}  // namespace corvane::shell::gtk
