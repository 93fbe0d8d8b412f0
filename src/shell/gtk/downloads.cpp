/*
 * Follows each WebKit download from its start to the notification that tells how it ended. take
 * enters it in active_ and connects its signals; from then on the handlers find its state there
 * and ignore a download that has none. Choosing a destination creates the temporary file, arriving
 * data updates the progress, and a failure only stores its reason. The finished signal, which
 * WebKit sends after a failure too, ends it: the entry is taken out, and the file is moved into
 * place or removed. Folders with a saved file are remembered for the notification's action.
 */
#include "downloads.h"

#include <utility>

#include "corvane/downloads/data_url.h"
#include "corvane/downloads/file_name.h"
#include "corvane/downloads/placement.h"

namespace corvane::shell::gtk {
namespace {

namespace dl = corvane::downloads;

// Registered without a prefix, but notifications must call it "app.open-download-folder", since
// "app." stands for the application's own actions. Change both together.
constexpr const char* kOpenFolderAction = "open-download-folder";
// A download that takes longer than this shows its progress, updated at most this often.
constexpr gint64 kProgressAfterUs = G_USEC_PER_SEC;
constexpr gint64 kProgressEveryUs = G_USEC_PER_SEC;

std::string users_download_folder() {
  // GLib returns null when the user has no such folder set up; download_folder then gets only the
  // home folder to go by.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return dl::download_folder(special ? std::optional<std::string>(special) : std::nullopt,
                             g_get_home_dir());
}

std::string folder_display_name(const std::string& folder) {
  // A file name on disk need not be UTF-8, while notification text must be; the display name is
  // converted for showing and is not a path to open.
  GCharPtr name(g_filename_display_basename(folder.c_str()));
  return name ? name.get() : folder;
}

std::string format_size(guint64 bytes) {
  GCharPtr text(g_format_size(bytes));
  return text.get();
}

}  // namespace

Downloads::Downloads(GApplication* application, UrlOpener open)
    : application_(application), open_(std::move(open)) {
  auto action = GObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kOpenFolderAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_open_folder), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
}

Downloads::~Downloads() {
  // The action's handler holds a plain pointer to this object, so the application must not be able
  // to activate it any longer.
  g_action_map_remove_action(G_ACTION_MAP(application_), kOpenFolderAction);
  // Downloads still running when the program ends leave nothing behind.
  for (auto& [download, active] : active_) {
    // Disconnected before the cancel, whose failed and finished signals would otherwise reach
    // on_finished and erase entries from the map this loop is walking.
    g_signal_handlers_disconnect_by_data(download, this);
    webkit_download_cancel(download);
    dl::remove_temporary_file(active->temporary);
  }
}

void Downloads::take(WebKitDownload* download) {
  auto active = std::make_unique<Active>();
  // The reference keeps the download alive while its address is the key in active_, so no other
  // download can turn up under the same address.
  active->download = GObjectPtr<WebKitDownload>::retain(download);
  // One id for the whole download, such as "download-1": a notification sent under an id replaces
  // the one before it, so the progress gives way to the result.
  active->notification_id = "download-" + std::to_string(next_id_++);
  active->started_us = g_get_monotonic_time();
  // Entered before the signals are connected, because each handler looks for its state here.
  active_.emplace(download, std::move(active));
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), this);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
}

Downloads::Active* Downloads::find(WebKitDownload* download) {
  auto found = active_.find(download);
  return found != active_.end() ? found->second.get() : nullptr;
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                          gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  Active* active = self->find(download);
  if (active == nullptr) return FALSE;
  // The cancel makes WebKit send failed and then finished, so the reason stored by
  // choose_destination is reported by the usual path. TRUE below tells WebKit that the destination
  // has been dealt with here.
  if (!self->choose_destination(*active, suggested_name)) webkit_download_cancel(download);
  return TRUE;
}

// The bytes go to a new temporary file of the download's own, which WebKit may overwrite
// (it is empty and nobody else's); the file gets its real name only when complete.
bool Downloads::choose_destination(Active& active, const char* suggested_name) {
  active.name = dl::safe_file_name(suggested_name != nullptr ? suggested_name : "");
  // A file the page handed over whole in its address is refused before anything is
  // written when it is too large.
  WebKitURIRequest* request = webkit_download_get_request(active.download.get());
  // The request or its address may be null; the size check then gets an empty string.
  const char* source = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (auto fits = dl::check_data_download_size(source != nullptr ? source : ""); !fits) {
    active.failure = fits.error().message;
    return false;
  }
  active.folder = users_download_folder();
  if (auto made = dl::ensure_folder(active.folder); !made) {
    active.failure = made.error().message;
    return false;
  }
  auto temporary = dl::create_temporary_file(active.folder, active.name);
  if (!temporary) {
    active.failure = temporary.error().message;
    return false;
  }
  // Stored as soon as the file exists: if a later step fails, finish and the destructor find it by
  // this name and remove it.
  active.temporary = *temporary;
  GError* raw_error = nullptr;
  GCharPtr uri(g_filename_to_uri(active.temporary.c_str(), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) {
    active.failure = error ? error->message : "the file name cannot be used";
    return false;
  }
  webkit_download_set_allow_overwrite(active.download.get(), TRUE);
  webkit_download_set_destination(active.download.get(), uri.get());
  return true;
}

void Downloads::on_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  if (Active* active = self->find(download)) self->show_progress(*active);
}

void Downloads::show_progress(Active& active) {
  const gint64 now = g_get_monotonic_time();
  // With both limits at one second, data at 0.5 s shows nothing, at 1.2 s the first progress, at
  // 1.9 s nothing again and at 2.3 s the next. A last_progress_us of 0 means that none was shown
  // yet.
  if (now - active.started_us < kProgressAfterUs) return;
  if (active.last_progress_us != 0 && now - active.last_progress_us < kProgressEveryUs) return;
  active.last_progress_us = now;

  const guint64 received = webkit_download_get_received_data_length(active.download.get());
  WebKitURIResponse* response = webkit_download_get_response(active.download.get());
  // The length is 0 when the server did not give one; the text then says "so far" instead of
  // naming a total.
  const guint64 total = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  const std::string title = "Downloading " + active.name;
  const std::string body = total > 0 ? format_size(received) + " of " + format_size(total)
                                     : format_size(received) + " so far";
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notification.get(), body.c_str());
  notify(active, notification.get());
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  Active* active = self->find(download);
  // The first reason counts: the program's own, when it cancelled the download itself.
  if (active != nullptr && !active->failure) {
    active->failure = error != nullptr ? error->message : "unknown error";
  }
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  auto found = self->active_.find(download);
  if (found == self->active_.end()) return;
  // The state is moved out before its entry is erased, as finish still needs it. With the entry
  // gone and the handlers disconnected, a download is finished only once.
  std::unique_ptr<Active> active = std::move(found->second);
  self->active_.erase(found);
  g_signal_handlers_disconnect_by_data(download, self);
  self->finish(*active);
}

void Downloads::finish(Active& active) {
  // The name is still empty when the download failed before a destination was asked for.
  const std::string shown_name = active.name.empty() ? "The download" : active.name;
  // Without a temporary file there is nothing to move, even if WebKit reported no error.
  if (!active.failure && active.temporary.empty()) active.failure = "nothing was saved";
  if (!active.failure) {
    auto placed = dl::move_into_place(active.temporary, active.folder, active.name);
    if (placed) {
      // The name shown comes from the path the file really got, which may be a numbered variant of
      // the name asked for.
      GCharPtr final_name(g_filename_display_basename(placed->c_str()));
      const std::string body = std::string(final_name.get()) + " was saved in " +
                               folder_display_name(active.folder) + ".";
      auto notification = GObjectPtr<GNotification>::adopt(g_notification_new("Download complete"));
      g_notification_set_body(notification.get(), body.c_str());
      // The button and a click on the notification itself do the same. Each call takes over the
      // new floating variant it is given, so each needs its own.
      g_notification_add_button_with_target_value(notification.get(), "Open Folder",
                                                  "app.open-download-folder",
                                                  g_variant_new_string(active.folder.c_str()));
      g_notification_set_default_action_and_target_value(
          notification.get(), "app.open-download-folder",
          g_variant_new_string(active.folder.c_str()));
      // Noted before the notification goes out, since on_open_folder refuses a folder that is not
      // in this set.
      saved_folders_.insert(active.folder);
      notify(active, notification.get());
      return;
    }
    // A failed move goes on below like a failed download, so from here on the failure always has a
    // text and the temporary file is removed.
    active.failure = placed.error().message;
  }
  dl::remove_temporary_file(active.temporary);
  const std::string body = shown_name + " could not be downloaded: " + *active.failure;
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new("Download failed"));
  g_notification_set_body(notification.get(), body.c_str());
  notify(active, notification.get());
}

void Downloads::notify(const Active& active, GNotification* notification) {
  g_application_send_notification(application_, active.notification_id.c_str(), notification);
}

void Downloads::on_open_folder(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  // The opener may be an empty function, and calling one would throw.
  if (parameter == nullptr || !self->open_) return;
  const char* folder = g_variant_get_string(parameter, nullptr);
  // The action is reachable over the session bus: it opens only folders that downloads
  // were saved in, never a path someone else names.
  if (!self->saved_folders_.contains(folder)) return;
  GCharPtr uri(g_filename_to_uri(folder, nullptr, nullptr));
  if (uri) self->open_(uri.get(), {});
}

}  // namespace corvane::shell::gtk
