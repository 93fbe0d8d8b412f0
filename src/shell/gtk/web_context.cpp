#include "web_context.h"

#include <glib/gstdio.h>

namespace corvane::shell::gtk {
namespace {

std::string folder_for(const gchar* base, const std::string& identifier) {
  GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

bool verifies(GTlsCertificate* certificate, const std::string& host, guint16 port,
              GTlsCertificate* ca) {
  auto identity = GObjectPtr<GSocketConnectable>::adopt(g_network_address_new(host.c_str(), port));
  return g_tls_certificate_verify(certificate, identity.get(), ca) == 0;
}

}  // namespace

Result<WebContext> WebContext::create(const std::string& identifier, bool ephemeral,
                                      const std::string& dev_ca_pem) {
  WebContext web;
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (ephemeral) {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string data_dir = folder_for(g_get_user_data_dir(), identifier);
    const std::string cache_dir = folder_for(g_get_user_cache_dir(), identifier);
    if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
      return make_error("could not create the website data folder " + data_dir);
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    // Cookies survive a restart: kept in SQLite beside the other website data.
    GCharPtr cookies(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  web.context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));

  if (!dev_ca_pem.empty()) {
    GError* raw_error = nullptr;
    GTlsCertificate* ca = g_tls_certificate_new_from_pem(dev_ca_pem.c_str(), -1, &raw_error);
    GErrorPtr error(raw_error);
    if (ca == nullptr) {
      return make_error(std::string("the development CA does not load: ") +
                        (error ? error->message : "unknown error"));
    }
    web.dev_ca_ = GObjectPtr<GTlsCertificate>::adopt(ca);
  }
  return web;
}

bool WebContext::trust_dev_certificate(const std::string& host, guint16 port,
                                       GTlsCertificate* certificate) {
  if (!dev_ca_ || certificate == nullptr || host.empty()) return false;
  // Trusting once more would only reload into the same failure: the certificate is
  // rejected for another reason.
  if (trusted_hosts_.contains(host)) return false;
  if (!verifies(certificate, host, port, dev_ca_.get())) return false;
  webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate, host.c_str());
  trusted_hosts_.insert(host);

  // Requests of the page to the certificate's other host names (its API, say) never get a
  // main-frame failure of their own to trust it from, so trust it for each name it
  // verifies for now.
  GPtrArray* names = nullptr;
  g_object_get(certificate, "dns-names", &names, nullptr);
  if (names != nullptr) {
    for (guint i = 0; i < names->len; ++i) {
      auto* bytes = static_cast<GBytes*>(g_ptr_array_index(names, i));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      const std::string name(data, size);
      if (name.empty() || name.find('*') != std::string::npos || trusted_hosts_.contains(name))
        continue;
      if (verifies(certificate, name, port, dev_ca_.get())) {
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), certificate,
                                                          name.c_str());
        trusted_hosts_.insert(name);
      }
    }
    g_ptr_array_unref(names);
  }
  return true;
}

}  // namespace corvane::shell::gtk
