// The application menu as the window shell offers it: a standard menu to start from,
// items and separators made on request, submenus that take more items, and one menu
// installed for the whole application. Every operation may fail; the failure is a value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::shell {

class Submenu;

class MenuItem {
 public:
  virtual ~MenuItem() = default;
  // This item as a submenu, or nullptr for plain items and separators.
  virtual Submenu* as_submenu() = 0;
};

class Submenu : public MenuItem {
 public:
  Submenu* as_submenu() override { return this; }
  virtual Result<std::string> text() const = 0;
  virtual Status append(std::shared_ptr<MenuItem> item) = 0;
};

class Menu {
 public:
  virtual ~Menu() = default;
  // The top-level items, in order.
  virtual Result<std::vector<std::shared_ptr<MenuItem>>> items() const = 0;
};

struct MenuItemSpec {
  std::string id;    // what the menu-event handlers receive when it is chosen
  std::string text;  // what the user sees
  bool enabled = true;
  std::optional<std::string> accelerator;  // "CmdOrCtrl+R" form
};

// A choice of one of the program's own items.
struct MenuEvent {
  std::string id;
};

class MenuService {
 public:
  virtual ~MenuService() = default;
  // The standard application menu: the product-name menu (About, Services, Hide, Hide
  // Others, Quit), File, Edit, View, Window and Help, with the shell's standard items.
  virtual Result<std::shared_ptr<Menu>> standard_menu() = 0;
  virtual Result<std::shared_ptr<MenuItem>> item(const MenuItemSpec& description) = 0;
  virtual Result<std::shared_ptr<MenuItem>> separator() = 0;
  // Installs the menu for the whole application (every window shows it).
  virtual Status set_application_menu(std::shared_ptr<Menu> menu) = 0;
};

}  // namespace corvane::shell
