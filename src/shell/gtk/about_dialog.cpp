/*
 * Each call builds a new About dialog and returns at once, leaving it on the screen.
 */
#include "about_dialog.h"

#include <gtk/gtk.h>

namespace corvane::shell::gtk {

void show_about_dialog(const std::string& product_name, const std::string& version_text) {
  GtkWidget* about = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), product_name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), version_text.c_str());
  // GTK does not close a dialog on its button's response; without this it would stay open.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

}  // namespace corvane::shell::gtk
