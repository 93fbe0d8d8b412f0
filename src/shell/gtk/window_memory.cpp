#include "window_memory.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/window_state/placement.h"
#include "corvane/window_state/state_file.h"

namespace corvane::shell::gtk {
namespace {

namespace ws = window_state;

// Long enough that a resize or move by hand, with its many steps, is written once.
constexpr guint kQuietMilliseconds = 500;

// Only X11 tells a program where its windows are, and lets it place them. (Told by the
// display's type name: GDK's X11 header brings Xlib's macros, among them one named Status.)
bool knows_positions(GtkWindow* window) {
  return std::string_view(G_OBJECT_TYPE_NAME(gtk_widget_get_display(GTK_WIDGET(window)))) ==
         "GdkX11Display";
}

// The monitors' work areas (without panels), the primary monitor first.
std::vector<ws::Rect> work_areas(GtkWindow* window) {
  std::vector<ws::Rect> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  std::vector<GdkMonitor*> monitors;
  if (primary != nullptr) monitors.push_back(primary);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != nullptr && monitor != primary) monitors.push_back(monitor);
  }
  for (GdkMonitor* monitor : monitors) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

}  // namespace

WindowMemory::WindowMemory(GtkWindow* window, const window_state::WindowDefaults& defaults,
                           std::filesystem::path file)
    : window_(window), file_(std::move(file)) {
  restore(defaults);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

WindowMemory::~WindowMemory() {
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void WindowMemory::restore(const ws::WindowDefaults& defaults) {
  const bool positions = knows_positions(window_);
  std::optional<ws::WindowState> saved = ws::load(file_);
  if (saved && !positions) saved->position.reset();
  const ws::Placement placement = ws::place(saved, defaults, work_areas(window_));

  gtk_window_set_default_size(window_, placement.width, placement.height);
  if (placement.position) gtk_window_move(window_, placement.position->x, placement.position->y);
  if (placement.maximized) gtk_window_maximize(window_);
  if (placement.fullscreen) gtk_window_fullscreen(window_);
  state_ = {placement.width, placement.height, placement.position, placement.maximized,
            placement.fullscreen};
  // A missing or malformed file, or a state that did not fit, is written anew at the first
  // save, even when the window never changes.
  dirty_ = !saved || state_ != *saved;
}

// The page leaves full screen before the window does: until the window has left it too,
// its size and state are still the page's.
void WindowMemory::set_page_fullscreen(bool fullscreen) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool window_fullscreen =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
  page_fullscreen_ = fullscreen || window_fullscreen;
}

gboolean WindowMemory::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<WindowMemory*>(data)->changed();
  return FALSE;
}

gboolean WindowMemory::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowMemory*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
      !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) {
    self->page_fullscreen_ = false;  // whoever made it full screen, it is no longer
  }
  self->changed();
  return FALSE;
}

// Every step of a change restarts the wait: the state is taken once the window has been
// quiet for a moment, when a maximize's new size and its new state have both arrived.
void WindowMemory::changed() {
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  quiet_timer_ = g_timeout_add(kQuietMilliseconds, on_quiet, this);
}

gboolean WindowMemory::on_quiet(gpointer data) {
  auto* self = static_cast<WindowMemory*>(data);
  self->quiet_timer_ = 0;
  self->save_now();
  return G_SOURCE_REMOVE;
}

void WindowMemory::take_state() {
  if (page_fullscreen_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  if (state & GDK_WINDOW_STATE_ICONIFIED) return;
  ws::WindowState now = state_;
  now.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  now.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // The normal size and place only: maximized, full screen or tiled, the window manager
  // gives the window its size, and the user's own comes back when the window leaves it.
  const bool normal = !now.maximized && !now.fullscreen && !(state & GDK_WINDOW_STATE_TILED);
  if (normal) {
    gtk_window_get_size(window_, &now.width, &now.height);
    if (knows_positions(window_)) {
      ws::Point corner;
      gtk_window_get_position(window_, &corner.x, &corner.y);
      now.position = corner;
    }
  }
  if (now != state_) dirty_ = true;
  state_ = now;
}

void WindowMemory::save_now() {
  take_state();
  write();
}

void WindowMemory::flush() {
  if (quiet_timer_ != 0) {
    g_source_remove(quiet_timer_);
    quiet_timer_ = 0;
  }
  write();
}

void WindowMemory::write() {
  if (!dirty_) return;
  if (auto saved = ws::save(file_, state_); !saved) {
    // Said once: a home folder that cannot be written fails every save alike.
    if (!said_failure_) {
      std::fprintf(stderr, "the window's state was not saved: %s\n", saved.error().message.c_str());
    }
    said_failure_ = true;
    return;
  }
  dirty_ = false;
}

}  // namespace corvane::shell::gtk
