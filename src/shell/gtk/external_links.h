// The question before another program of the desktop gets a link of the page, on GTK: GIO
// names the scheme's default program; a dialog of the main window that is not modal (the
// window goes on answering while it is open) shows the link and offers Open and Cancel;
// with no program for the scheme, a desktop notification says so.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "corvane/shell/external_links.h"

namespace corvane::shell::gtk {

class GtkExternalLinkService final : public ExternalLinkService {
 public:
  ~GtkExternalLinkService() override;
  std::optional<std::string> handler_name(std::string_view scheme) override;
  void ask(const std::string& url, const std::string& handler,
           std::function<void(bool open)> on_answer) override;
  void tell_no_handler(std::string_view scheme) override;

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer data);
  void close_question(bool open);

  GtkWidget* question_ = nullptr;  // the open dialog, at most one
  std::function<void(bool)> on_answer_;
};

}  // namespace corvane::shell::gtk
