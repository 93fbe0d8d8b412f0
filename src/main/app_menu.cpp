#include "corvane/main/app_menu.h"

#include <string>

#include "corvane/main/page_scripts.h"
#include "corvane/main/setup.h"

namespace corvane::main {

using corvane::Result;
using corvane::shell::MenuItem;
using corvane::shell::MenuItemSpec;

Result<std::shared_ptr<corvane::shell::Menu>> build_app_menu(corvane::shell::MenuService& menus) {
  auto menu = menus.standard_menu();
  if (!menu) return menu.error();

  auto reload = menus.item(MenuItemSpec{std::string(kReloadId), "Reload", true, "CmdOrCtrl+R"});
  if (!reload) return reload.error();
  auto view_separator = menus.separator();
  if (!view_separator) return view_separator.error();
  auto app_separator = menus.separator();
  if (!app_separator) return app_separator.error();
  auto check_updates = menus.item(
      MenuItemSpec{std::string(kCheckUpdatesId), std::string(kCheckUpdatesText), true, {}});
  if (!check_updates) return check_updates.error();
  auto reinstall = menus.item(
      MenuItemSpec{std::string(kReinstallId), "Reinstall Latest Version\u2026", true, {}});
  if (!reinstall) return reinstall.error();

  auto items = (*menu)->items();
  if (!items) return items.error();
  for (const std::shared_ptr<MenuItem>& item : *items) {
    corvane::shell::Submenu* submenu = item->as_submenu();
    if (submenu == nullptr) continue;
    auto text = submenu->text();
    if (!text) return text.error();
    std::vector<std::shared_ptr<MenuItem>> additions;
    if (*text == kViewMenuTitle) {
      additions = {*view_separator, *reload};
    } else if (*text == kApplicationMenuTitle) {
      additions = {*app_separator, *check_updates, *reinstall};
    }
    for (const auto& addition : additions) {
      if (auto appended = submenu->append(addition); !appended) return appended.error();
    }
  }
  return *menu;
}

void handle_menu_event(corvane::shell::App& app, const corvane::shell::MenuEvent& event,
                       const UrlOpener& open, const UpdateStarter& start_update) {
  if (event.id == kCheckUpdatesId) {
    start_update(app, true);  // returns at once; the run goes on by itself
    return;
  }
  if (event.id == kReinstallId) {
    // The dialog comes once the opener has ended, when it could not open the page; the
    // application outlives every task of its main thread.
    open(app.context().config.installer_download_url, [&app](const corvane::Status& opened) {
      if (opened) return;
      app.dialogs().show({std::string(kReinstallFailedTitle),
                          std::string(kReinstallFailedMessage) + opened.error().message,
                          corvane::shell::MessageKind::error},
                         {});
    });
    return;
  }
  if (event.id == kReloadId) {
    // Every window of the shell holds exactly one web view labelled like the window, so
    // the main window's is the web view to reload.
    if (corvane::shell::Window* window = app.window(kMainWindowLabel)) {
      window->evaluate_script(std::string(kReloadScript));
    }
  }
}

}  // namespace corvane::main
