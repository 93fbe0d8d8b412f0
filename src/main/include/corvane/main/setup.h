// The setup step, run once when the event loop is ready: the menu, the main window with
// its document-start script, navigation policy and page-load handler, the initial
// traffic-light layout, the work of the first page shown, and the main window's
// subscription to deep links (which its page gets once a page of the service has loaded:
// see deep_link_handler.h).
#pragma once

#include <functional>

#include "corvane/main/install_native_update.h"
#include "corvane/main/system_open.h"
#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

inline constexpr std::string_view kMainWindowLabel = "main";

// What the main window's first finished page starts, once: in the program, the update
// trial's settling and then the launch run of the update flow.
using FirstPageWork = std::function<void(corvane::shell::App& app)>;

// Returns the error of the menu, the window build or the deep-link subscription; ends the
// program with a fatal error when the configuration has no window entry or no window
// labelled "main" was built.
corvane::Status setup(corvane::shell::App& app, const UrlOpener& open,
                      const FirstPageWork& first_page);

// The page-load handler of the main window: on every finished load, the traffic lights
// back to the default inset, then the load-finished script and the drag script.
void on_page_load(corvane::shell::Window& window, const corvane::url::Url& url,
                  corvane::shell::PageLoadPhase phase);

}  // namespace corvane::main
