#include "dialogs.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "corvane/main_thread.h"

namespace corvane::shell::gtk {
namespace {

struct Answer {
  std::function<void(bool)> callback;
};

void dialog_answered(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // Only the OK button reports true; closing the window sends another response and reports false.
  if (answer->callback) answer->callback(response == GTK_RESPONSE_OK);
  // Destroying the dialog drops the handler, and with it `answer` through delete_answer, so the
  // callback has to run first.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void delete_answer(gpointer data, GClosure*) {
  delete static_cast<Answer*>(data);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return GTK_MESSAGE_INFO;
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_OTHER;
}

void set_accessible_name(GtkWidget* widget, gpointer title) {
  // Through the property: the program links no ATK of its own (see the bundle's libraries).
  g_object_set(gtk_widget_get_accessible(widget), "accessible-name",
               static_cast<const char*>(title), nullptr);
}

void free_title(gpointer title, GClosure*) {
  g_free(title);
}

// GtkMessageDialog names itself after its kind ("Information", "Error"), and does so again
// when its style is set up; a screen reader should say what the dialog is about, as its
// title does. So the title is set as its name after GTK's own each time.
void name_by_title(GtkWidget* widget, const std::string& title) {
  for (const char* signal : {"map", "style-updated"}) {
    g_signal_connect_data(widget, signal, G_CALLBACK(set_accessible_name), g_strdup(title.c_str()),
                          free_title, G_CONNECT_AFTER);
  }
  set_accessible_name(widget, const_cast<char*>(title.c_str()));
}

}  // namespace

void GtkMessageDialogService::show(MessageDialog dialog, std::function<void(bool)> on_answer) {
  // Dialogs are made on the main thread; from another thread the task waits for its turn.
  (void)main_thread::run_or_post([dialog = std::move(dialog),
                                  on_answer = std::move(on_answer)]() mutable {
    GtkWidget* widget =
        gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), message_type(dialog.kind),
                               GTK_BUTTONS_OK, "%s", dialog.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                             dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    name_by_title(widget, dialog.title);
    gtk_window_set_modal(GTK_WINDOW(widget), FALSE);
    g_signal_connect_data(widget, "response", G_CALLBACK(dialog_answered),
                          new Answer{std::move(on_answer)}, delete_answer,
                          static_cast<GConnectFlags>(0));
    gtk_widget_show(widget);
  });
}

}  // namespace corvane::shell::gtk
