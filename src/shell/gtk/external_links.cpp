/*
 * Asks the user before a link goes to another program, with at most one question open at a time.
 * ask stores the dialog and the callback; a response, or the next ask, ends in close_question,
 * which clears both, destroys the dialog and then calls back. The destructor drops an open
 * question without an answer. Finding a scheme's program and telling that there is none need no
 * dialog.
 */
#include "external_links.h"

#include <gio/gio.h>

#include <utility>

#include "corvane/text_excerpt.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {
namespace {

// The dialog belongs to the main window (its label is the widget's name).
GtkWindow* main_window() {
  auto* application = GTK_APPLICATION(g_application_get_default());
  if (application == nullptr) return nullptr;
  for (GList* item = gtk_application_get_windows(application); item != nullptr; item = item->next) {
    if (std::string_view(gtk_widget_get_name(GTK_WIDGET(item->data))) == "main") {
      return GTK_WINDOW(item->data);
    }
  }
  return nullptr;
}

// A link is shown whole up to this many characters: enough to read where it goes, and the
// dialog stays on the screen.
constexpr std::size_t kShownLinkLength = 300;

}  // namespace

GtkExternalLinkService::~GtkExternalLinkService() {
  // No callback here, unlike in close_question: whoever asked may be gone by now.
  if (question_ != nullptr) {
    g_signal_handlers_disconnect_by_data(question_, this);
    gtk_widget_destroy(question_);
  }
}

std::optional<std::string> GtkExternalLinkService::handler_name(std::string_view scheme) {
  const std::string name(scheme);
  auto program = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(name.c_str()));
  if (!program) return std::nullopt;
  const char* shown = g_app_info_get_display_name(program.get());
  // An empty display name would leave a gap in the question, so the program's plain name stands in
  // for it.
  return std::string(shown != nullptr && *shown != '\0' ? shown
                                                        : g_app_info_get_name(program.get()));
}

void GtkExternalLinkService::ask(const std::string& url, const std::string& handler,
                                 std::function<void(bool open)> on_answer) {
  // A question still open is answered with no first; otherwise its callback would be overwritten
  // below and never called.
  close_question(false);
  GtkWidget* dialog =
      gtk_message_dialog_new(main_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "Open this link with %s?", handler.c_str());
  // The link is passed as an argument, not as the format, because a "%20" in it would be read as a
  // conversion.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           corvane::text_excerpt(url, kShownLinkLength).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Open Link");
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Enter on a dialog that appeared under the user's hands must not open anything.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
  question_ = dialog;
  on_answer_ = std::move(on_answer);
  gtk_widget_show(dialog);
}

void GtkExternalLinkService::on_response(GtkDialog*, gint response, gpointer data) {
  // Only the Open button counts as yes. Escape or closing the window gives another response and so
  // a no.
  static_cast<GtkExternalLinkService*>(data)->close_question(response == GTK_RESPONSE_ACCEPT);
}

void GtkExternalLinkService::close_question(bool open) {
  if (question_ == nullptr) return;
  // Both members are emptied before the callback runs, so the callback can ask a new question
  // without this one clearing it, and no question is answered twice.
  GtkWidget* dialog = std::exchange(question_, nullptr);
  std::function<void(bool)> answer = std::exchange(on_answer_, {});
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
  if (answer) answer(open);
}

void GtkExternalLinkService::tell_no_handler(std::string_view scheme) {
  GApplication* application = g_application_get_default();
  if (application == nullptr) return;
  const std::string body = "No program on this computer opens " + std::string(scheme) + ": links.";
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new("Link not opened"));
  g_notification_set_body(notification.get(), body.c_str());
  // The fixed id means that a further link without a program replaces this notification instead of
  // adding another.
  g_application_send_notification(application, "link-not-opened", notification.get());
}

}  // namespace corvane::shell::gtk
