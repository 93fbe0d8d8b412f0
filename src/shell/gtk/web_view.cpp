/*
 * Builds a window's web view in one pass: a content manager is filled with the bridge's handler
 * and the page scripts, settings are taken from the window entry, and both go into the view's
 * construction together with the shared web context. Name, background and minimum size are then
 * set on the finished widget.
 */
#include "web_view.h"

#include "bridge_module.h"
#include "gobject_ptr.h"
#include "web_context.h"
#include "window_sizes.h"

namespace corvane::shell::gtk {

WebKitWebView* make_web_view(WebContext& web, const config::WindowEntry& entry,
                             const PageScripts& scripts) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // This view carries the bridge: the web-process module looks for this handler (see
  // bridge_module.h). Nothing posts to it; calls arrive as user messages.
  webkit_user_content_manager_register_script_message_handler_in_world(
      content.get(), std::string(kBridgeHandler).c_str(), std::string(kBridgeWorld).c_str());
  for (const auto& [source, frames] : scripts) {
    // The two null lists set no URL filter, so a script for all frames also runs in embedded pages
    // of other sites.
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(),
        frames == ScriptFrames::main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The manager keeps its own reference, so this drops the one from creation; without it each
    // script would leak.
    webkit_user_script_unref(script);
  }
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), entry.devtools);
  // Scripts can't open a window without a user gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  // The context and content manager are construct-only properties, so they can't be set on the
  // view later.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(),
                                            "user-content-manager", content.get(), "settings",
                                            settings.get(), nullptr));
  gtk_widget_set_name(GTK_WIDGET(view), entry.label.c_str());
  // Channels of 0 to 255 become 0.0 to 1.0, so 51 gives 0.2.
  const GdkRGBA background{entry.background.r / 255.0, entry.background.g / 255.0,
                           entry.background.b / 255.0, entry.background.a / 255.0};
  webkit_web_view_set_background_color(view, &background);
  // The minimum inner size: the window cannot be made smaller than its content.
  gtk_widget_set_size_request(GTK_WIDGET(view), to_size(entry.min_width),
                              to_size(entry.min_height));
  return view;
}

}  // namespace corvane::shell::gtk
