// The web view of a window: the page's scripts, the bridge's mark, the entry's settings
// and background, all set before the view exists, since WebKit reads them when it is made.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/shell/window.h"

namespace corvane::shell::gtk {

class WebContext;

using PageScripts = std::vector<std::pair<std::string, ScriptFrames>>;

// A new web view of `web` for the window of `entry`, named by its label, floating until a
// container takes it. It carries the bridge and runs `scripts` at the start of each
// document, in the frames each names.
WebKitWebView* make_web_view(WebContext& web, const config::WindowEntry& entry,
                             const PageScripts& scripts);

}  // namespace corvane::shell::gtk
