// The application on GTK: a GtkApplication (single instance on the session bus, handling
// "open" for deep links) that, once started, runs the setup step.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "children_end.h"
#include "corvane/fatal.h"
#include "corvane/main_thread.h"
#include "corvane/process_arguments.h"
#include "corvane/shell/gtk/backend.h"
#include "corvane/shell/gtk/core/web_confinement.h"
#include "corvane/window_state/state_file.h"
#include "deep_link.h"
#include "dialogs.h"
#include "external_links.h"
#include "gobject_ptr.h"
#include "menu.h"
#include "notifications.h"
#include "relaunch.h"
#include "standard_actions.h"
#include "start_environment.h"
#include "web_content.h"
#include "window.h"
#include "window_front.h"
#include "window_registry.h"

namespace corvane::shell::gtk {
namespace {

constexpr std::chrono::milliseconds kChildrenEndLimit{2000};

struct PostedTask {
  main_thread::Task task;
};

gboolean run_posted(gpointer data) {
  static_cast<PostedTask*>(data)->task();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<PostedTask*>(data);
}

void install_main_thread_poster() {
  main_thread::install([](main_thread::Task task) -> Status {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)}, delete_posted);
    return {};
  });
}

// Starts connecting to the session bus on GIO's thread. GLib keeps one shared connection:
// the application's registration gets this one, waiting for it if need be, and, when it
// could not be made, fails with its error as it would have itself.
void start_session_bus_connection() {
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        if (GDBusConnection* bus = g_bus_get_finish(result, nullptr)) g_object_unref(bus);
      },
      nullptr);
}

class ShellApp;

class ShellWindowBuilder final : public WindowBuilder {
 public:
  ShellWindowBuilder(ShellApp& app, config::WindowEntry entry) : app_(app) {
    setup_.entry = std::move(entry);
  }
  void add_initialization_script(std::string script, ScriptFrames frames) override {
    setup_.scripts.emplace_back(std::move(script), frames);
  }
  void set_navigation_handler(NavigationHandler handler) override {
    setup_.navigation = std::move(handler);
  }
  void set_page_load_handler(PageLoadHandler handler) override {
    setup_.page_load = std::move(handler);
  }
  void remember_state() override;
  void set_screen_rule(ScreenRule rule) override { setup_.screen = std::move(rule); }
  Result<Window*> build() override;

 private:
  ShellApp& app_;
  WindowSetup setup_;
};

class ShellApp final : public App {
 public:
  ShellApp(SetupHook setup, std::vector<MenuEventHandler> menu_handlers,
           CommandDispatcher dispatcher, CommandPermission permission, UrlOpener open,
           config::AppContext context)
      : setup_(std::move(setup)),
        menu_handlers_(std::move(menu_handlers)),
        dispatcher_(std::move(dispatcher)),
        permission_(std::move(permission)),
        open_(std::move(open)),
        context_(std::move(context)),
        deep_links_(context_.config.deep_link_schemes) {}

  const config::AppContext& context() const override { return context_; }
  MenuService& menus() override { return *menus_; }
  Result<std::unique_ptr<WindowBuilder>> window_builder(const config::WindowEntry& entry) override {
    return std::unique_ptr<WindowBuilder>(std::make_unique<ShellWindowBuilder>(*this, entry));
  }
  Window* window(std::string_view label) override { return windows_.find(label); }
  DeepLinkService& deep_links() override { return deep_links_; }
  MessageDialogService& dialogs() override { return dialogs_; }
  ExternalLinkService& external_links() override { return external_links_; }

  int run() {
    // First of all, while no other thread runs: it changes the environment.
    start_ = prepare_start_environment(context_.config.identifier);
    application_ = GObjectPtr<GtkApplication>::adopt(new_application(
        context_.config.identifier, G_APPLICATION_HANDLES_OPEN, start_.activation_token));
    g_signal_connect(application_.get(), "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(application_.get(), "open", G_CALLBACK(on_open), this);
    g_signal_connect(application_.get(), "shutdown", G_CALLBACK(on_shutdown), this);

    // The command line is handed to GApplication so that a URL given to a second launch
    // reaches the running instance. The program itself reads no argument.
    const std::vector<std::string> given = process_arguments();
    std::vector<std::string> arguments = given;
    // The program has no options of its own: "--" ends GApplication's option parsing, so
    // that every argument (even "--help") is handed over as a URL or file, of which the
    // deep-link service keeps only the URLs of its schemes.
    if (arguments.size() > 1) arguments.insert(arguments.begin() + 1, "--");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The application registers on the session bus before its start-up starts GTK, yet
    // neither needs the other: the bus connects on GIO's thread while GTK starts here (the
    // display, the settings, the theme), and the registration finds it made. Without a
    // display, GtkApplication's own start-up fails on it as it would have.
    start_session_bus_connection();
    gtk_init_check(nullptr, nullptr);
    // Bubblewrap is tried while the application registers on the bus and starts up (about
    // 40 ms, much of it waiting for the bus), and has finished by the time the first window
    // asks. Started any earlier, its namespaces and mounts compete with GTK's start-up for
    // the processor and delay the page's load.
    confinement_ = ConfinementCheck::start();
    const int status = g_application_run(G_APPLICATION(application_.get()),
                                         static_cast<int>(arguments.size()), argv.data());
    end_web_content();
    // The links the program was started for have gone to the deep-link service, which
    // handed them to the page or holds them for this run: the new version starts without
    // them, so that none reaches the page twice.
    if (restart_requested_) return relaunch({given.front()});
    return status;
  }

  void send_notification(const Notification& notification) override {
    main_thread::assert_main("App::send_notification");
    if (notifications_) notifications_->send(notification);
  }

  void restart(std::vector<std::string> launcher) override {
    restart_requested_ = true;
    restart_launcher_ = std::move(launcher);
    g_application_quit(G_APPLICATION(application_.get()));
  }

  Result<Window*> build_window(WindowSetup setup) {
    if (windows_.contains(setup.entry.label))
      return make_error("a window labelled `" + setup.entry.label + "` already exists");
    auto web = web_->context(setup.entry.incognito);
    if (!web) return web.error();
    const std::string& retry_variable = context_.config.dev_retry_variable;
    setup.retry =
        dev_retry_schedule(retry_variable.empty() ? nullptr : std::getenv(retry_variable.c_str()));
    setup.bridge = [this](const CallSource& source, const CommandCall& call, CommandReply reply) {
      route_call(*this, permission_, dispatcher_, source, call, std::move(reply));
    };
    // The configuration leaves the title empty so that no title text is drawn, and none is
    // (there is no system title bar). The window still needs a name for window lists,
    // Alt+Tab and screen readers, which show an empty one as nothing: the product's.
    if (setup.entry.title.empty()) setup.entry.title = context_.config.product_name;
    const std::string label = setup.entry.label;
    return &windows_.add(std::make_unique<ShellWindow>(
        application_.get(), **web, *menus_, context_.config.window_icon_rgba, std::move(setup),
        [this, label] { windows_.remove(label); }));
  }

 private:
  static void on_startup(GApplication*, gpointer data) {
    auto* self = static_cast<ShellApp*>(data);
    install_main_thread_poster();
    self->web_ = std::make_unique<WebContent>(
        self->context_, G_APPLICATION(self->application_.get()), self->open_,
        [self] { return self->confinement(); },
        [self](WebKitWebView* view, const char* uri) {
          ShellWindow* window = self->windows_.of_view(view);
          return window != nullptr && window->allows_download(uri);
        });
    self->menus_ = std::make_unique<GtkMenuService>(
        GtkMenuService::Hooks{
            [self](const std::string& id) { self->menu_event(id); },
            [self](StandardAction action) {
              run_standard_action(
                  action, {self->application_.get(), &self->windows_,
                           self->context_.config.product_name, self->context_.config.version_text});
            },
        },
        self->context_.config.product_name);
    self->notifications_ =
        std::make_unique<Notifications>(G_APPLICATION(self->application_.get()),
                                        [self](const std::string& id) { self->menu_event(id); });
    // The desktop entry names the identifier as the class of the program's windows.
    gdk_set_program_class(self->context_.config.identifier.c_str());
    if (self->setup_) {
      if (auto status = self->setup_(*self); !status) {
        fatal_error("Failed to setup app: " + status.error().message);
      }
    }
  }

  // Why web content would run unconfined, if it would.
  Status confinement() {
    const Status& confinable = confinement_.result();
    if (!confinable) return confinable;
    // A Wayland display outside the runtime folder is one a confined web process cannot
    // reach (WebKit binds only that folder's sockets into its sandbox).
    if (start_.wayland_unreachable && on_wayland()) return make_error(*start_.wayland_unreachable);
    return {};
  }

  static void on_activate(GApplication*, gpointer data) { static_cast<ShellApp*>(data)->present(); }

  // The event loop has ended (a quit, a restart): the windows are still on the screen, and
  // their states are taken as they are.
  static void on_shutdown(GApplication*, gpointer data) {
    for (ShellWindow* window : static_cast<ShellApp*>(data)->windows_.all()) window->save_state();
  }

  static void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
    auto* self = static_cast<ShellApp*>(data);
    std::vector<std::string> uris;
    for (gint i = 0; i < count; ++i) {
      GCharPtr uri(g_file_get_uri(files[i]));
      if (uri) uris.emplace_back(uri.get());
    }
    self->deep_links_.report(uris);
    self->present();
  }

  // After the event loop has ended the windows go, their pages close, and the processes
  // of the web content end while this process still runs, so that the network process
  // writes out what it holds (website data a page has just stored) instead of being ended
  // with this process. WebKit ends them at once; the limit is for a child that does not.
  void end_web_content() {
    std::vector<GtkWindow*> windows;
    for (ShellWindow* window : windows_.all()) windows.push_back(window->gtk_window());
    for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
    if (web_) web_->end();
    let_children_end(kChildrenEndLimit);
  }

  // After the event loop of a restart has ended: the windows have gone as at any exit, and
  // the program starts anew. This process then ends with 0.
  int relaunch(const std::vector<std::string>& arguments) {
    if (auto started =
            start_anew(context_.place, context_.config.identifier, restart_launcher_, arguments);
        !started) {
      fatal_error("the program could not restart: " + started.error().message);
    }
    return 0;
  }

  // Another start of the program, with links or without (the desktop's menu), brings its
  // window to the front with the focus; nothing else opens.
  void present() {
    for (ShellWindow* window : windows_.all()) bring_to_front(window->gtk_window());
  }

  void menu_event(const std::string& id) {
    const MenuEvent event{id};
    for (auto& handler : menu_handlers_) handler(*this, event);
  }

  SetupHook setup_;
  std::vector<MenuEventHandler> menu_handlers_;
  CommandDispatcher dispatcher_;
  CommandPermission permission_;
  UrlOpener open_;
  config::AppContext context_;
  GtkDeepLinkService deep_links_;
  GtkMessageDialogService dialogs_;
  GtkExternalLinkService external_links_;
  ConfinementCheck confinement_;
  StartEnvironment start_;
  GObjectPtr<GtkApplication> application_;
  std::unique_ptr<GtkMenuService> menus_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<WebContent> web_;
  bool restart_requested_ = false;
  std::vector<std::string> restart_launcher_;
  WindowRegistry windows_;
};

void ShellWindowBuilder::remember_state() {
  // Without a folder for it (no home), the window simply starts as configured.
  const auto& folder = app_.context().place.state_folder;
  if (folder) setup_.state_file = window_state::state_file_in(*folder);
}

Result<Window*> ShellWindowBuilder::build() {
  return app_.build_window(std::move(setup_));
}

class ShellAppBuilder final : public AppBuilder {
 public:
  void set_setup(SetupHook hook) override { setup_ = std::move(hook); }
  void add_menu_event_handler(MenuEventHandler handler) override {
    menu_handlers_.push_back(std::move(handler));
  }
  void set_command_dispatcher(CommandDispatcher dispatcher) override {
    dispatcher_ = std::move(dispatcher);
  }
  void set_command_permission(CommandPermission permission) override {
    permission_ = std::move(permission);
  }
  void set_url_opener(UrlOpener opener) override { open_ = std::move(opener); }
  Result<int> run(config::AppContext context) override {
    // The display is opened here, after the context exists, never before.
    app_ = std::make_unique<ShellApp>(std::move(setup_), std::move(menu_handlers_),
                                      std::move(dispatcher_), std::move(permission_),
                                      std::move(open_), std::move(context));
    return app_->run();
  }

 private:
  SetupHook setup_;
  std::vector<MenuEventHandler> menu_handlers_;
  // The shell's default table holds the window module's commands alone.
  CommandDispatcher dispatcher_ = window_commands();
  // The shell's default permission check refuses every call.
  CommandPermission permission_ = [](std::string_view, std::string_view, std::string_view,
                                     std::string_view) { return false; };
  UrlOpener open_;
  std::unique_ptr<ShellApp> app_;
};

class GtkBackend final : public Backend {
 public:
  std::unique_ptr<AppBuilder> make_builder() override {
    return std::make_unique<ShellAppBuilder>();
  }
};

}  // namespace

std::unique_ptr<Backend> make_backend() {
  return std::make_unique<GtkBackend>();
}

}  // namespace corvane::shell::gtk
