#include "web_content.h"

#include <utility>

namespace corvane::shell::gtk {

WebContent::WebContent(const config::AppContext& context, GApplication* application, UrlOpener open,
                       ConfinementRule confinement, DownloadRule downloads)
    : app_context_(context),
      application_(application),
      open_(std::move(open)),
      confinement_(std::move(confinement)),
      allows_download_(std::move(downloads)) {}

WebContent::~WebContent() {
  end();
}

Result<WebContext*> WebContent::context(bool incognito) {
  if (web_) return web_.get();
  // Web content runs confined wherever the system can confine it; where it cannot, the
  // program still shows the service, and says once why its pages run unconfined.
  const Status unconfined = confinement_();
  if (!unconfined) {
    g_printerr("web content runs unconfined: %s\n", unconfined.error().message.c_str());
  }
  const config::AppConfig& config = app_context_.config;
  auto web = WebContext::create(config.identifier, incognito, config.dev_ca_pem, unconfined.ok());
  if (!web) return web.error();
  const auto& resources = app_context_.place.resources;
  if (!resources) return resources.error();
  if (auto loaded = web->load_bridge_module(*resources); !loaded) return loaded.error();
  web_ = std::make_unique<WebContext>(std::move(*web));
  web_->register_program_origin(config);
  downloads_ = std::make_unique<Downloads>(application_, open_);
  g_signal_connect(web_->get(), "download-started", G_CALLBACK(on_download_started), this);
  return web_.get();
}

void WebContent::end() {
  downloads_.reset();
  if (web_) g_signal_handlers_disconnect_by_data(web_->get(), this);
  web_.reset();
}

// Downloads are the program's own: only those of a window's page, and only what that
// window's navigation handler allows (the sign-in window downloads nothing).
void WebContent::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<WebContent*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (self->allows_download_(webkit_download_get_web_view(download), uri)) {
    self->downloads_->take(download);
    return;
  }
  webkit_download_cancel(download);
}

}  // namespace corvane::shell::gtk
