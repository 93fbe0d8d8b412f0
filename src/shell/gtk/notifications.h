// The program's own desktop notifications (corvane/shell/notification.h), sent by the
// application through GNotification. A button's action, "app.notification-menu-item",
// hands its menu item's id to the program's menu-event handlers.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <set>
#include <string>

#include "corvane/shell/notification.h"

namespace corvane::shell::gtk {

class Notifications {
 public:
  using MenuEvent = std::function<void(const std::string& id)>;

  // Notifications are sent by `application`, which must be registered; their buttons end
  // in `menu_event`.
  Notifications(GApplication* application, MenuEvent menu_event);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  void send(const Notification& notification);

 private:
  static void on_menu_item(GSimpleAction*, GVariant* parameter, gpointer data);

  GApplication* application_;
  MenuEvent menu_event_;
  std::set<std::string> offered_;
};

}  // namespace corvane::shell::gtk
