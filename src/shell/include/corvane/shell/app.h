// The application on the window shell: a builder filled in at start-up (setup step,
// menu-event handlers, command dispatcher), run with the application context; the running
// application, with the shell's services, handed to the program's handlers on the main
// thread; and the backend that makes builders.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/result.h"
#include "corvane/shell/bridge.h"
#include "corvane/shell/deep_link.h"
#include "corvane/shell/dialog.h"
#include "corvane/shell/external_links.h"
#include "corvane/shell/menu.h"
#include "corvane/shell/notification.h"
#include "corvane/shell/window.h"

namespace corvane::shell {

// The running application. Lives on the main thread from the moment the event loop is
// ready until it ends.
class App {
 public:
  virtual ~App() = default;
  virtual const config::AppContext& context() const = 0;
  virtual MenuService& menus() = 0;
  // A builder for a window described by a configuration entry.
  virtual Result<std::unique_ptr<WindowBuilder>> window_builder(
      const config::WindowEntry& entry) = 0;
  // The window with this label (and so the one web view of that label), or nullptr.
  virtual Window* window(std::string_view label) = 0;
  // The shell's services, there for as long as the application runs.
  virtual DeepLinkService& deep_links() = 0;
  virtual MessageDialogService& dialogs() = 0;
  virtual ExternalLinkService& external_links() = 0;
  // Ends the event loop with the usual clean-up, starts the program's executable anew
  // with the same argv[0] and none of the links it was started for, which this run has
  // taken (in a bundle, the executable its Info.plist names, read afresh) and ends this
  // process with status 0. With a `launcher` (a command, its
  // program an absolute path), that command is started instead, followed by the
  // executable's path and the program's arguments (argv[0] first): it starts the
  // program itself.
  virtual void restart(std::vector<std::string> launcher = {}) = 0;
  // Shows a desktop notification; its button runs the menu-event handlers with the
  // button's item id, as a choice of that item would.
  virtual void send_notification(const Notification& notification) = 0;
};

using SetupHook = std::function<Status(App& app)>;
// What became of a URL handed to the default handler: ok once it was opened, otherwise
// why it was not.
using UrlOpened = std::function<void(Status opened)>;
// Hands a URL to the user's default handler for it (a browser, the file manager) and
// returns at once, never waiting for the handler; `opened`, when given, runs later on the
// main thread with what became of it.
using UrlOpener = std::function<void(const std::string& url, UrlOpened opened)>;
using MenuEventHandler = std::function<void(App& app, const MenuEvent& event)>;

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  // Runs once when the event loop is ready; an error ends the program with
  // "Failed to setup app: {}".
  virtual void set_setup(SetupHook hook) = 0;
  virtual void add_menu_event_handler(MenuEventHandler handler) = 0;
  // Replaces the shell's default command table (the window module's commands alone).
  virtual void set_command_dispatcher(CommandDispatcher dispatcher) = 0;
  // The permission check every page call passes before anything runs. Until one is set,
  // every call is refused.
  virtual void set_command_permission(CommandPermission permission) = 0;
  // How the shell opens what it shows the user outside the window (the folder of a
  // finished download). Until one is set, nothing is opened.
  virtual void set_url_opener(UrlOpener opener) = 0;
  // Builds the application from the context and runs the event loop on the calling (main) thread
  // until it ends. Returns the process exit status, or an error when the application could not be
  // built or run.
  virtual Result<int> run(config::AppContext context) = 0;
};

// What start-up needs from a window shell. Nothing here touches the display until
// AppBuilder::run.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<AppBuilder> make_builder() = 0;
};

}  // namespace corvane::shell
