// The floor the program is measured against: one WebKitGTK window of the program's size
// that loads one page, with one script-message handler ("bare") that answers every
// message with null. Nothing else: no bus name, no menu, no scripts of its own. Its web
// processes run in WebKit's sandbox, as the program's do; --unconfined turns that off, to
// measure what the sandbox itself costs.
//
//   bare_host [--unconfined] URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean answer_null(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer) {
  JSCValue* null_value = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, null_value);
  g_object_unref(null_value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool unconfined = argc == 3 && g_strcmp0(argv[1], "--unconfined") == 0;
  if (argc != 2 && !unconfined) {
    g_printerr("usage: bare_host [--unconfined] URL\n");
    return 2;
  }
  const char* url = argv[argc - 1];
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), !unconfined);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer_null),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);  // the view holds it

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}
