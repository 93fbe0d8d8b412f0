// The application menu: the shell's standard menu plus the program's three items, and
// the handler of their choices.
#pragma once

#include <memory>
#include <string_view>

#include "corvane/main/install_native_update.h"
#include "corvane/main/system_open.h"
#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

inline constexpr std::string_view kReloadId = "reload";
inline constexpr std::string_view kCheckUpdatesId = "check_updates";
inline constexpr std::string_view kReinstallId = "reinstall";
inline constexpr std::string_view kCheckUpdatesText = "Check for Updates\u2026";

// The application submenu is found by this fixed text, not by the configured name.
inline constexpr std::string_view kApplicationMenuTitle = "Corvane";
inline constexpr std::string_view kViewMenuTitle = "View";

inline constexpr std::string_view kReinstallFailedTitle = "Could not download Corvane";
inline constexpr std::string_view kReinstallFailedMessage =
    "Corvane could not open the latest installer.\n\n";

// The standard menu with "Reload" (after a separator) at the end of View, and "Check for
// Updates…" and "Reinstall Latest Version…" (after a separator) at the end of the
// application menu. The first failing shell operation ends it with its error.
corvane::Result<std::shared_ptr<corvane::shell::Menu>> build_app_menu(
    corvane::shell::MenuService& menus);

// Handles a choice of one of the program's items; every other id is left alone.
// "Check for Updates…" starts a user-initiated run through `start_update`. "Reinstall…"
// hands the installer's page to `open` and shows the failure dialog when `open` reports,
// later, that it could not open it.
void handle_menu_event(corvane::shell::App& app, const corvane::shell::MenuEvent& event,
                       const UrlOpener& open, const UpdateStarter& start_update);

}  // namespace corvane::main
