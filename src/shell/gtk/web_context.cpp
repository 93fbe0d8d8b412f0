#include "web_context.h"

#include <glib/gstdio.h>

#include <cstdint>
#include <string>

#include "bridge_module.h"
#include "corvane/async_runtime.h"
#include "corvane/private_files.h"
#include "corvane/program_origin/program_origin.h"
#include "corvane/program_origin/serve.h"
#include "corvane/shell/bridge_scripts.h"
#include "corvane/url/url.h"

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

void answer_program_origin(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const config::AppConfig*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = program_origin::serve(*config, path != nullptr ? path : "/");
  if (!served) {
    GErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served->body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(served->status),
                                        nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), served->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : served->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void WebContext::register_program_origin(const config::AppConfig& config) {
  const std::string scheme(program_origin::kScheme);
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), answer_program_origin,
                                         const_cast<config::AppConfig*>(&config), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context_.get()), scheme.c_str());
}

Status WebContext::load_bridge_module(const std::filesystem::path& resources) {
  const std::filesystem::path folder = resources / kBridgeModuleFolder;
  GCharPtr module(
      g_build_filename(folder.c_str(), std::string(kBridgeModuleFile).c_str(), nullptr));
  if (!g_file_test(module.get(), G_FILE_TEST_IS_REGULAR))
    return make_error(std::string("the bridge's web-process module is missing: ") + module.get());
  // Confined web processes see the module's folder, read-only, and nothing else of ours.
  webkit_web_context_add_path_to_sandbox(context_.get(), folder.c_str(), TRUE);
  webkit_web_context_set_web_extensions_directory(context_.get(), folder.c_str());
  const std::string page_function(bridge_page_function());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context_.get(),
      g_variant_new(kBridgeModuleDataType, page_function.c_str(), bridge_page_names().c_str()));
  return {};
}

Result<WebContext> WebContext::create(const std::string& identifier, bool ephemeral,
                                      const std::string& dev_ca_pem, bool confined) {
  WebContext web;
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (ephemeral) {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string data_dir = folder_for(g_get_user_data_dir(), identifier);
    const std::string cache_dir = folder_for(g_get_user_cache_dir(), identifier);
    for (const std::string* folder : {&data_dir, &cache_dir}) {
      if (auto made = make_private_folder(*folder); !made) return made.error();
    }
    {
      // WebKit's network process writes the website data and the caches. It starts within
      // this scope (setting up the cookie store starts it) and keeps this mask for its
      // life, so everything it writes is the user's alone.
      ScopedUmask private_mask(077);
      data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
          webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                          "base-cache-directory", cache_dir.c_str(), nullptr));
      // Cookies survive a restart: kept in SQLite beside the other website data.
      GCharPtr cookies(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(data.get()), cookies.get(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    // What an earlier version left readable by others, tightened off the main thread.
    async_runtime::spawn([data_dir, cache_dir] {
      make_tree_private(data_dir);
      make_tree_private(cache_dir);
    });
  }
  web.context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // Before anything starts a web process: the setting is read when the first one starts.
  webkit_web_context_set_sandbox_enabled(web.context_.get(), confined);

  web.dev_ca_pem_ = dev_ca_pem;
  return web;
}

// Read on the first certificate failure, not at start-up: reading it loads GIO's TLS
// backend, which nothing else in this process needs before the first page.
GTlsCertificate* WebContext::dev_ca() {
  if (dev_ca_ || dev_ca_pem_.empty()) return dev_ca_.get();
  GError* raw_error = nullptr;
  GTlsCertificate* ca = g_tls_certificate_new_from_pem(dev_ca_pem_.c_str(), -1, &raw_error);
  GErrorPtr error(raw_error);
  if (ca == nullptr) {
    g_printerr("the development CA does not load: %s\n", error ? error->message : "unknown error");
    dev_ca_pem_.clear();  // said once
    return nullptr;
  }
  dev_ca_ = GObjectPtr<GTlsCertificate>::adopt(ca);
  return dev_ca_.get();
}

bool WebContext::trust_dev_certificate_for(const char* failing_uri, GTlsCertificate* certificate) {
  auto url = url::parse(failing_uri != nullptr ? failing_uri : "");
  if (!url || !url->has_host()) return false;
  const std::uint16_t port =
      url->port_number().value_or(url::default_port(url->scheme()).value_or(443));
  return trust_dev_certificate(url->hostname(), port, certificate);
}

bool WebContext::trust_dev_certificate(const std::string& host, guint16 port,
                                       GTlsCertificate* certificate) {
  GTlsCertificate* ca = dev_ca();
  if (ca == nullptr || certificate == nullptr || host.empty()) return false;
  // Trusting once more would only reload into the same failure: the certificate is
  // rejected for another reason.
  if (trusted_hosts_.contains(host)) return false;
  if (!verifies(certificate, host, port, ca)) return false;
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
      if (verifies(certificate, name, port, ca)) {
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
