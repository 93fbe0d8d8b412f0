/*
 * Carries out a menu action in two stages. Quit, About and Hide are settled first from the targets
 * alone, so they need no active window. Anything else goes to the active window, tried first as a
 * window state and then as an editing command for its page; without an active window it does
 * nothing.
 */
#include "standard_actions.h"

#include <webkit2/webkit2.h>

#include <optional>

#include "about_dialog.h"
#include "window_registry.h"
#include "window_toggles.h"

namespace corvane::shell::gtk {
namespace {

// The page's editing command of an Edit menu item, if the action is one.
std::optional<const char*> editing_command(StandardAction action) {
  switch (action) {
    case StandardAction::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardAction::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case StandardAction::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case StandardAction::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case StandardAction::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardAction::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return std::nullopt;
  }
}

void run_window_action(StandardAction action, ShellWindow& window) {
  GtkWindow* gtk_window = window.gtk_window();
  switch (action) {
    case StandardAction::close_window:
      // Asks for the close as a close button would, so a delete-event handler can still refuse it.
      gtk_window_close(gtk_window);
      return;
    case StandardAction::minimize:
      window.minimize();
      return;
    case StandardAction::zoom:
      window.toggle_maximized();
      return;
    case StandardAction::toggle_full_screen:
      toggle_full_screen(gtk_window);
      return;
    default:
      break;
  }
  // An action that is neither a window state nor an editing command ends here without effect, as
  // the lookup gives nullopt.
  if (auto command = editing_command(action)) {
    webkit_web_view_execute_editing_command(window.web_view(), *command);
  }
}

}  // namespace

void run_standard_action(StandardAction action, const StandardActionTargets& targets) {
  switch (action) {
    case StandardAction::quit:
      // Ends the main loop without sending the windows a delete-event, so none of them can refuse.
      g_application_quit(G_APPLICATION(targets.application));
      return;
    case StandardAction::about:
      show_about_dialog(targets.product_name, targets.version_text);
      return;
    case StandardAction::hide:
      for (ShellWindow* window : targets.windows->all()) gtk_window_iconify(window->gtk_window());
      return;
    default:
      break;
  }
  if (ShellWindow* window = targets.windows->active(targets.application)) {
    run_window_action(action, *window);
  }
}

}  // namespace corvane::shell::gtk
