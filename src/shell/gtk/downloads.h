// Downloads of the application's web views. Each goes to the user's downloads folder
// under a safe name of its own, through a temporary file beside it, and never replaces a
// file that is there. The user is told how it went with a desktop notification: progress
// while it takes more than a moment, then the finished file (with a button that opens
// its folder) or the failure.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "corvane/shell/app.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {

class Downloads {
 public:
  // Notifications are sent by `application`, which must be registered; its action
  // "app.open-download-folder" opens a folder with `open`.
  Downloads(GApplication* application, UrlOpener open);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Takes over a download that WebKit has started and the program allows.
  void take(WebKitDownload* download);

 private:
  struct Active {
    GObjectPtr<WebKitDownload> download;
    std::string notification_id;
    std::string folder;
    std::string name;       // the safe name it is saved under (or a numbered variant)
    std::string temporary;  // its own temporary file, once there is one
    std::optional<std::string> failure;
    gint64 started_us = 0;
    gint64 last_progress_us = 0;
  };

  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested_name, gpointer);
  static void on_received_data(WebKitDownload*, guint64, gpointer);
  static void on_failed(WebKitDownload*, GError*, gpointer);
  static void on_finished(WebKitDownload*, gpointer);
  static void on_open_folder(GSimpleAction*, GVariant*, gpointer);

  Active* find(WebKitDownload* download);
  bool choose_destination(Active& active, const char* suggested_name);
  void show_progress(Active& active);
  void finish(Active& active);
  void notify(const Active& active, GNotification* notification);

  GApplication* application_;
  UrlOpener open_;
  std::map<WebKitDownload*, std::unique_ptr<Active>> active_;
  std::set<std::string> saved_folders_;
  unsigned next_id_ = 1;
};

}  // namespace corvane::shell::gtk
