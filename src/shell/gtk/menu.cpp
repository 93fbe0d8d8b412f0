#include "menu.h"

#include <cctype>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace corvane::shell::gtk {
namespace {

// What every menu entry of this backend is: a GTK menu item widget.
class GtkMenuEntry {
 public:
  virtual ~GtkMenuEntry() = default;
  // The pointer is borrowed; the entry keeps the reference.
  virtual GtkWidget* widget() const = 0;
};

class PlainItem final : public MenuItem, public GtkMenuEntry {
 public:
  // A new widget has only a floating reference. Retaining sinks it, so the item exists on its own
  // until a menu takes it and stays valid if that menu is destroyed.
  explicit PlainItem(GtkWidget* widget) : widget_(GObjectPtr<GtkWidget>::retain(widget)) {}
  Submenu* as_submenu() override { return nullptr; }
  GtkWidget* widget() const override { return widget_.get(); }

 private:
  GObjectPtr<GtkWidget> widget_;
};

class SubmenuItem final : public Submenu, public GtkMenuEntry {
 public:
  SubmenuItem(GtkWidget* item, GtkWidget* menu, std::string text)
      : item_(GObjectPtr<GtkWidget>::retain(item)), menu_(menu), text_(std::move(text)) {}
  Result<std::string> text() const override { return text_; }
  Status append(std::shared_ptr<MenuItem> item) override {
    // A cast across to the entry's other base class. It gives null for an item of another backend
    // and for a null item, and both are refused.
    auto* entry = dynamic_cast<GtkMenuEntry*>(item.get());
    if (entry == nullptr) return make_error("the menu item was not made by this menu service");
    // A GTK widget has at most one parent, so the same item cannot be appended twice, to this menu
    // or to another.
    if (gtk_widget_get_parent(entry->widget()) != nullptr)
      return make_error("the menu item is already in a menu");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry->widget());
    // standard_menu shows only what it built itself; an item appended later would stay invisible
    // without this.
    gtk_widget_show(entry->widget());
    return {};
  }
  GtkWidget* widget() const override { return item_.get(); }

 private:
  GObjectPtr<GtkWidget> item_;
  GtkWidget* menu_;  // owned by item_
  std::string text_;
};

// Themes draw a menu bar transparent, over the window's background, and pick its text
// colours to suit their own window background. Over this window's near-black background
// a light theme's dark labels were barely legible, so the bar gets the theme's window
// background, for which its labels are made. The open title keeps the theme's mark
// beneath it but its text stays the theme's text colour: Adwaita's dark variant writes it
// in its accent blue, at about 3:1. For the screen, as a widget's own style reaches none
// of its children; the selector names this bar alone.
void style_menu_bar(GtkWidget* bar) {
  static constexpr const char* kCss =
      "#application-menu { background-color: @theme_bg_color; }"
      " #application-menu > menuitem:hover { color: @theme_fg_color; }";
  auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(bar),
                                            GTK_STYLE_PROVIDER(css.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

class MenuBar final : public Menu {
 public:
  MenuBar() : bar_(GObjectPtr<GtkWidget>::retain(gtk_menu_bar_new())) {
    gtk_widget_set_name(bar_.get(), "application-menu");
    style_menu_bar(bar_.get());
  }
  Result<std::vector<std::shared_ptr<MenuItem>>> items() const override { return items_; }
  void add(std::shared_ptr<SubmenuItem> submenu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_.get()), submenu->widget());
    items_.push_back(std::move(submenu));
  }
  GtkWidget* widget() const { return bar_.get(); }

 private:
  GObjectPtr<GtkWidget> bar_;
  std::vector<std::shared_ptr<MenuItem>> items_;
};

void set_accel_label(GtkWidget* item, const Accelerator& accelerator) {
  // Items made with a label have a GtkAccelLabel as their child. Setting its accelerator only
  // draws the keys beside the text and makes no key work.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (child != nullptr && GTK_IS_ACCEL_LABEL(child)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), accelerator.key, accelerator.modifiers);
  }
}

gboolean accelerator_fired(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  GtkWidget* item = GTK_WIDGET(data);
  // FALSE leaves the key unhandled, so it can still reach the focused widget; TRUE consumes it. A
  // disabled item therefore does not swallow its keys.
  if (!gtk_widget_is_sensitive(item)) return FALSE;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return TRUE;
}

void release_item(gpointer data, GClosure*) {
  g_object_unref(data);
}

// Connected through the accel group itself, not gtk_widget_add_accelerator: a menu item's
// own accelerators stop working while its bar is hidden, and the bar stays hidden until
// Alt is pressed.
void connect_accelerator(GtkAccelGroup* group, GtkWidget* item, const Accelerator& accelerator) {
  // The closure owns a reference to the item, given back by release_item when the closure is
  // freed. The group can thus fire the accelerator even after the item's handle is gone.
  GClosure* closure =
      g_cclosure_new(G_CALLBACK(accelerator_fired), g_object_ref(item), release_item);
  gtk_accel_group_connect(group, accelerator.key, accelerator.modifiers, GTK_ACCEL_VISIBLE,
                          closure);
  set_accel_label(item, accelerator);
}

// Owned by the signal connection and deleted with it. Sharing the hooks keeps them alive for
// widgets that outlast the menu service.
struct StandardItemData {
  std::shared_ptr<const GtkMenuService::Hooks> hooks;
  StandardAction action;
};

void standard_item_activated(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<StandardItemData*>(data);
  // With an empty hook the item can be activated but does nothing.
  if (item->hooks->standard_action) item->hooks->standard_action(item->action);
}

void delete_standard_item(gpointer data, GClosure*) {
  delete static_cast<StandardItemData*>(data);
}

struct ProgramItemData {
  std::shared_ptr<const GtkMenuService::Hooks> hooks;
  std::string id;
};

void program_item_activated(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ProgramItemData*>(data);
  if (item->hooks->menu_event) item->hooks->menu_event(item->id);
}

void delete_program_item(gpointer data, GClosure*) {
  delete static_cast<ProgramItemData*>(data);
}

enum class AccelUse {
  none,
  // Shown next to the item only: the web view handles the keys itself (editing), and a
  // window-wide accelerator would keep them from the page.
  display,
  active,
};

// A menu title with its first letter as its mnemonic (Alt+letter opens the menu); the
// title itself, which the program compares, stays as it is.
std::string mnemonic_title(const std::string& title) {
  std::string text = "_";
  for (const char c : title) {
    text += c;
    if (c == '_') text += '_';
  }
  return text;
}

bool matches(const GdkEventKey& event, guint key, GdkModifierType modifiers) {
  const auto state = event.state & gtk_accelerator_get_default_mod_mask();
  return key != 0 && state == static_cast<guint>(modifiers) &&
         gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(key);
}

// The desktop's key for the menu bar (GtkSettings' gtk-menu-bar-accel, F10 by default).
bool is_menu_bar_key(GtkWidget* bar, const GdkEventKey& event) {
  gchar* text = nullptr;
  g_object_get(gtk_widget_get_settings(bar), "gtk-menu-bar-accel", &text, nullptr);
  const GCharPtr accel(text);
  if (accel == nullptr || *accel == '\0') return false;
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  gtk_accelerator_parse(accel.get(), &key, &modifiers);
  return matches(event, key, modifiers);
}

// The bar's title whose mnemonic the key is (Alt and the letter), or nullptr.
GtkWidget* title_for_mnemonic(GtkWidget* bar, const GdkEventKey& event) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(child->data));
    if (label != nullptr && GTK_IS_LABEL(label) &&
        matches(event, gtk_label_get_mnemonic_keyval(GTK_LABEL(label)), GDK_MOD1_MASK)) {
      found = GTK_WIDGET(child->data);
    }
  }
  g_list_free(children);
  return found;
}

}  // namespace

bool open_menu_for_key(GtkWidget* bar, const GdkEventKey& event) {
  GtkWidget* title = title_for_mnemonic(bar, event);
  if (title == nullptr) {
    if (!is_menu_bar_key(bar, event)) return false;
    if (gtk_widget_get_visible(bar)) {
      // Pressed again: the menus close, as with Alt.
      gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
      gtk_widget_hide(bar);
      return true;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    title = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    if (title == nullptr) return false;
  }
  gtk_widget_show(bar);
  // Opens the menu with its first item highlighted and the keyboard in it.
  g_signal_emit_by_name(title, "activate-item");
  return true;
}

// Splits the text into modifiers and one key, then translates both; any part it does not know
// makes the whole text an error. "CmdOrCtrl+Shift+S" gives the Control and Shift masks with the
// keyval of "s". "Ctrl+Shift++" gives the same masks with the key "+", while "Ctrl+" has an empty
// key and is refused.
Result<Accelerator> parse_accelerator(const std::string& text) {
  Accelerator accelerator;
  const auto invalid = [&text] { return make_error("invalid accelerator `" + text + "`"); };
  // The key is what follows the last "+", except in "...++", where it is "+" itself.
  std::string key;
  std::string modifier_text;
  if (text == "+") {
    key = "+";
  } else if (text.ends_with("++")) {
    key = "+";
    modifier_text = text.substr(0, text.size() - 2);
  } else if (const std::size_t plus = text.rfind('+'); plus != std::string::npos) {
    // Text such as "+A" has an empty modifier before the plus.
    if (plus == 0) return invalid();
    key = text.substr(plus + 1);
    modifier_text = text.substr(0, plus);
  } else {
    key = text;
  }
  if (key.empty()) return invalid();
  std::vector<std::string> parts;
  if (!modifier_text.empty()) {
    // getline reports no empty part at the very end of its input, so the added "+" makes one
    // visible. "Ctrl++A" leaves "Ctrl+" here, which splits into "Ctrl" and an empty name that the
    // loop below refuses; without the extra "+" it would pass as Ctrl+A.
    std::stringstream stream(modifier_text + "+");
    std::string part;
    while (std::getline(stream, part, '+')) parts.push_back(part);
  }
  const auto lower = [](std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
  };
  unsigned modifiers = 0;
  for (const std::string& part : parts) {
    const std::string name = lower(part);
    // The Command names mean Control here, so one accelerator text serves several systems.
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control" ||
        name == "cmd" || name == "command") {
      modifiers |= GDK_CONTROL_MASK;
    } else if (name == "shift") {
      modifiers |= GDK_SHIFT_MASK;
    } else if (name == "alt" || name == "option") {
      modifiers |= GDK_MOD1_MASK;
    } else if (name == "super" || name == "meta") {
      modifiers |= GDK_SUPER_MASK;
    } else {
      return invalid();
    }
  }
  if (key.size() == 1) {
    // Lowercased so that "Ctrl+Q" and "Ctrl+q" are the same key; a capital letter does not imply
    // Shift, which must be named.
    accelerator.key = gdk_unicode_to_keyval(
        static_cast<guint32>(std::tolower(static_cast<unsigned char>(key[0]))));
  } else {
    // Longer keys are looked up by GDK's own names, where case matters: "F11" is found and "f11"
    // is not.
    accelerator.key = gdk_keyval_from_name(key.c_str());
  }
  // GDK returns VoidSymbol for a name it does not know.
  if (accelerator.key == 0 || accelerator.key == GDK_KEY_VoidSymbol) return invalid();
  accelerator.modifiers = static_cast<GdkModifierType>(modifiers);
  return accelerator;
}

GtkMenuService::GtkMenuService(Hooks hooks, std::string product_name)
    : hooks_(std::make_shared<const Hooks>(std::move(hooks))),
      product_name_(std::move(product_name)),
      accel_group_(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())) {}

Result<std::shared_ptr<Menu>> GtkMenuService::standard_menu() {
  struct Entry {
    std::optional<StandardAction> action;  // none: separator
    std::string text;
    const char* accelerator = nullptr;
    AccelUse use = AccelUse::none;
    bool enabled = true;
  };
  struct Section {
    std::string title;
    std::vector<Entry> entries;
  };
  const std::string& name = product_name_;
  const std::vector<Section> sections = {
      {name,
       {{StandardAction::about, "About " + name},
        {},
        // The Services menu has nothing to offer on this system.
        {std::nullopt, "Services", nullptr, AccelUse::none, false},
        {},
        {StandardAction::hide, "Hide " + name},
        // There is no per-application hiding of other programs here.
        {std::nullopt, "Hide Others", nullptr, AccelUse::none, false},
        {},
        {StandardAction::quit, "Quit " + name, "Ctrl+Q", AccelUse::active}}},
      {"File", {{StandardAction::close_window, "Close Window", "Ctrl+W", AccelUse::active}}},
      {"Edit",
       {{StandardAction::undo, "Undo", "Ctrl+Z", AccelUse::display},
        {StandardAction::redo, "Redo", "Shift+Ctrl+Z", AccelUse::display},
        {},
        {StandardAction::cut, "Cut", "Ctrl+X", AccelUse::display},
        {StandardAction::copy, "Copy", "Ctrl+C", AccelUse::display},
        {StandardAction::paste, "Paste", "Ctrl+V", AccelUse::display},
        {StandardAction::select_all, "Select All", "Ctrl+A", AccelUse::display}}},
      {"View",
       {{StandardAction::toggle_full_screen, "Toggle Full Screen", "F11", AccelUse::active}}},
      {"Window",
       {{StandardAction::minimize, "Minimize", "Ctrl+M", AccelUse::active},
        {StandardAction::zoom, "Zoom"},
        {},
        // Ctrl+W belongs to the File menu's Close Window already.
        {StandardAction::close_window, "Close Window", "Ctrl+W", AccelUse::display}}},
      // Never empty: an empty menu would open as a bare sliver.
      {"Help", {{StandardAction::about, "About " + name}}},
  };

  auto bar = std::make_shared<MenuBar>();
  for (const Section& section : sections) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonic_title(section.title).c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_.get());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    for (const Entry& entry : section.entries) {
      if (entry.text.empty()) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      if (entry.action) {
        g_signal_connect_data(item, "activate", G_CALLBACK(standard_item_activated),
                              new StandardItemData{hooks_, *entry.action}, delete_standard_item,
                              static_cast<GConnectFlags>(0));
      }
      if (entry.accelerator != nullptr) {
        auto accelerator = parse_accelerator(entry.accelerator);
        if (!accelerator) return accelerator.error();
        if (entry.use == AccelUse::active) {
          connect_accelerator(accel_group_.get(), item, *accelerator);
        } else {
          set_accel_label(item, *accelerator);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    bar->add(std::make_shared<SubmenuItem>(top, menu, section.title));
  }
  gtk_widget_show_all(bar->widget());
  return std::shared_ptr<Menu>(bar);
}

Result<std::shared_ptr<MenuItem>> GtkMenuService::item(const MenuItemSpec& description) {
  GtkWidget* item = gtk_menu_item_new_with_label(description.text.c_str());
  // The handle takes the floating reference at once, so the early return below releases the widget
  // when the accelerator is invalid.
  auto handle = std::make_shared<PlainItem>(item);
  gtk_widget_set_sensitive(item, description.enabled);
  if (description.accelerator) {
    auto accelerator = parse_accelerator(*description.accelerator);
    if (!accelerator) return accelerator.error();
    // Connected as a working key, not just a label, so it takes these keys from the page while the
    // item is enabled.
    connect_accelerator(accel_group_.get(), item, *accelerator);
  }
  g_signal_connect_data(item, "activate", G_CALLBACK(program_item_activated),
                        new ProgramItemData{hooks_, description.id}, delete_program_item,
                        static_cast<GConnectFlags>(0));
  return std::shared_ptr<MenuItem>(handle);
}

Result<std::shared_ptr<MenuItem>> GtkMenuService::separator() {
  return std::shared_ptr<MenuItem>(std::make_shared<PlainItem>(gtk_separator_menu_item_new()));
}

Status GtkMenuService::set_application_menu(std::shared_ptr<Menu> menu) {
  // A null menu fails this cast as well, so an installed menu can be replaced but not removed
  // here.
  if (dynamic_cast<MenuBar*>(menu.get()) == nullptr)
    return make_error("the menu was not made by this menu service");
  installed_ = std::move(menu);
  return {};
}

GtkWidget* GtkMenuService::menu_bar() const {
  // Null until a menu has been installed; otherwise the widget is borrowed and lives as long as
  // the installed menu or another owner holds it.
  auto* bar = dynamic_cast<MenuBar*>(installed_.get());
  return bar != nullptr ? bar->widget() : nullptr;
}

}  // namespace corvane::shell::gtk
