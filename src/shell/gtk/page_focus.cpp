#include "page_focus.h"

#include <string>

#include "bridge_module.h"
#include "corvane/shell/script_files.h"

namespace corvane::shell::gtk {

void focus_page(GtkWindow* window, WebKitWebView* view) {
  // An open menu has the keyboard grabbed; it gives the focus back when it closes.
  if (gtk_grab_get_current() == nullptr && gtk_window_get_focus(window) != GTK_WIDGET(view)) {
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  const std::string script(script_files::kPageFocus);
  // Run by the program's web-process module (see bridge_module.h); WebKit takes the
  // message's floating reference.
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kRunScriptMessage, g_variant_new_string(script.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace corvane::shell::gtk
