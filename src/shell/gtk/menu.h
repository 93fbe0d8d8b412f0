// The menu service on GTK: the standard macOS-style menu as a GtkMenuBar, the program's
// items as GtkMenuItems, and accelerators that work whether the bar is shown or not.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "corvane/shell/menu.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {

// What the standard items do; the application carries them out on its windows.
enum class StandardAction {
  about,
  hide,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  zoom,
};

class GtkMenuService final : public MenuService {
 public:
  struct Hooks {
    std::function<void(const std::string& id)> menu_event;  // one of the program's items
    std::function<void(StandardAction action)> standard_action;
  };

  GtkMenuService(Hooks hooks, std::string product_name);

  Result<std::shared_ptr<Menu>> standard_menu() override;
  Result<std::shared_ptr<MenuItem>> item(const MenuItemSpec& description) override;
  Result<std::shared_ptr<MenuItem>> separator() override;
  Status set_application_menu(std::shared_ptr<Menu> menu) override;

  // Shared by every window, so the accelerators work in each of them.
  GtkAccelGroup* accel_group() const { return accel_group_.get(); }
  // The installed menu bar, or nullptr before set_application_menu.
  GtkWidget* menu_bar() const;

 private:
  std::shared_ptr<const Hooks> hooks_;
  std::string product_name_;
  GObjectPtr<GtkAccelGroup> accel_group_;
  std::shared_ptr<Menu> installed_;
};

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
};

// Shows the hidden menu bar and opens a menu for the desktop's menu-bar key (F10: the first
// menu; pressed again, it closes them) or a title's mnemonic (Alt+V: View). Returns
// whether the key was one of those.
bool open_menu_for_key(GtkWidget* bar, const GdkEventKey& event);

// "CmdOrCtrl+R", "Shift+Ctrl+Z", "F11": Cmd and CmdOrCtrl mean Control here.
Result<Accelerator> parse_accelerator(const std::string& text);

}  // namespace corvane::shell::gtk
