// What the module does in every frame of a page, whatever its origin: it tells the view
// in which frame each of the user's clicks landed, and takes pointer lock from
// sub-frames. See bridge_module.h for the message.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace corvane::shell::gtk {

// Called as a new document of `frame` gets its window object. The click listener lives in
// `watch_world`, a script world of the module's own, where the page's scripts can neither
// see nor remove it; it counts only the user's own clicks (trusted events), never one a
// script makes.
void watch_frame(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* watch_world);

}  // namespace corvane::shell::gtk
