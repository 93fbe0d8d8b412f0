#include "corvane/main/setup.h"

#include <memory>
#include <string>
#include <utility>

#include "corvane/fatal.h"
#include "corvane/main/app_menu.h"
#include "corvane/main/deep_link_handler.h"
#include "corvane/main/link_handover.h"
#include "corvane/main/navigation_policy.h"
#include "corvane/main/page_scripts.h"
#include "corvane/traffic_light/traffic_light.h"

namespace corvane::main {

using corvane::shell::PageLoadPhase;

corvane::Status setup(corvane::shell::App& app, const UrlOpener& open,
                      const FirstPageWork& first_page) {
  auto menu = build_app_menu(app.menus());
  if (!menu) return menu.error();
  if (auto installed = app.menus().set_application_menu(*menu); !installed) return installed;

  const auto& windows = app.context().config.windows;
  if (windows.empty()) {
    corvane::fatal_error(
        "no window configuration was found in the application's configuration file");
  }
  const corvane::config::WindowEntry entry = windows.front();
  auto builder = app.window_builder(entry);
  if (!builder) return builder.error();
  (*builder)->add_initialization_script(std::string(kDocumentStartScript),
                                        corvane::shell::ScriptFrames::main_frame_only);
  // The first page's work (the update trial's "started fine", the launch run of the
  // update flow) starts when the first page load has finished, so that its requests never
  // compete with that load; nothing waits for it.
  auto first_page_pending = std::make_shared<bool>(true);
  // Deep links go to the main window's page once a page of the service has loaded there.
  // The window may have closed while the program ends with it; a link is lost then.
  auto deep_links = std::make_shared<DeepLinkDelivery>(
      app.context().config.navigation, [&app](const std::string& script) {
        if (corvane::shell::Window* main_window = app.window(kMainWindowLabel)) {
          main_window->evaluate_script(script);
        }
      });
  // Links the window does not show go to the browser, to their program, or to the page
  // again as deep links.
  LinkTargets targets{open, [&app] { return &app.external_links(); },
                      [deep_links](const corvane::url::Url& url) { deep_links->open(url); }};
  (*builder)->set_navigation_handler(make_navigation_handler(
      app.context().config.navigation, app.context().config.deep_link_schemes, std::move(targets)));
  (*builder)->set_page_load_handler(
      [&app, first_page, first_page_pending, deep_links](
          corvane::shell::Window& window, const corvane::url::Url& url, PageLoadPhase phase) {
        on_page_load(window, url, phase);
        if (phase == PageLoadPhase::finished && *first_page_pending) {
          *first_page_pending = false;
          if (first_page) first_page(app);
        }
        deep_links->page_load(url, phase);
      });
  (*builder)->set_screen_rule(
      [settings = app.context().config.navigation](const corvane::url::Url& page) {
        return is_service_page(page, settings);
      });
  (*builder)->remember_state();
  auto window = (*builder)->build();
  if (!window) return window.error();

  corvane::traffic_light::position_traffic_lights(**window, corvane::traffic_light::kDefaultInset);

  corvane::shell::Window* main_window = app.window(kMainWindowLabel);
  if (main_window == nullptr) {
    corvane::fatal_error(
        "the first window entry of the configuration did not create the window "
        "labelled `main` (its label is `" +
        entry.label + "`)");
  }
  register_deep_link_handler(app, std::move(deep_links));
  return {};
}

void on_page_load(corvane::shell::Window& window, const corvane::url::Url& /*url*/,
                  PageLoadPhase phase) {
  if (phase != PageLoadPhase::finished) return;
  corvane::traffic_light::position_traffic_lights(window, corvane::traffic_light::kDefaultInset);
  window.evaluate_script(load_finished_script());
  window.evaluate_script(drag_script());
}

}  // namespace corvane::main
