// The program's own desktop notifications: a title, a short text, and at most one button,
// which stands for one of the program's menu items: pressing it, or the notification
// itself, does what choosing that item does.
#pragma once

#include <optional>
#include <string>

namespace corvane::shell {

struct NotificationButton {
  std::string text;
  std::string menu_item_id;  // the MenuItemSpec id whose choice the button stands for
};

struct Notification {
  // A later notification with the same id takes this one's place on the desktop.
  std::string id;
  std::string title;
  std::string body;
  std::optional<NotificationButton> button;
};

}  // namespace corvane::shell
