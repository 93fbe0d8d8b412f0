// The program origin in a real web view: the embedded page is served with its
// Content-Security-Policy header in force (eval is refused there, as default-src 'self'
// without 'unsafe-eval' demands), its inline script still runs (allowed by its hash) and
// sends the view on to the service's page, where no policy of the program's applies. Needs a
// display and the stand-in service: run inside standin/sandbox.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/program_origin/program_origin.h"
#include "web_context.h"

namespace corvane::shell::gtk {
namespace {

// Runs at the start of every document, under the document's policy: reports whether eval
// is allowed there.
constexpr const char* kEvalProbe =
    "(function () {\n"
    "  var result;\n"
    "  try { eval('1'); result = 'allowed'; } catch (e) { result = 'refused'; }\n"
    "  window.webkit.messageHandlers.probe.postMessage(location.href + ' ' + result);\n"
    "})();\n";

struct Watch {
  WebContext* web = nullptr;
  GMainLoop* loop = nullptr;
  std::string until;                // the URI whose finished load ends the wait
  std::vector<std::string> probes;  // "<document URL> allowed|refused"
  std::vector<std::string> finished;
};

void on_probe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  watch->probes.emplace_back(text != nullptr ? text : "");
  g_free(text);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* watch = static_cast<Watch*>(data);
  watch->finished.emplace_back(webkit_web_view_get_uri(view));
  if (watch->finished.back() == watch->until) g_main_loop_quit(watch->loop);
}

gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  // The stand-in's certificate is signed by the build's development CA, as the program
  // trusts it in its stand-in build.
  if (!watch->web->trust_dev_certificate("corvane.test", 443, certificate)) return FALSE;
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

gboolean give_up(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

TEST(ProgramOriginInWebKit, ServesThePageWithItsPolicyThenGoesOnToTheService) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  auto context = config::build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  const config::AppConfig& app = context->config;

  auto web = WebContext::create(app.identifier, /*ephemeral=*/true, app.dev_ca_pem,
                                /*confined=*/false);
  ASSERT_TRUE(web.ok()) << web.error().message;
  web->register_program_origin(app);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Watch watch;
  watch.web = &*web;
  watch.loop = loop;
  watch.until = app.windows.front().url;  // the web application URL

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* probe =
      webkit_user_script_new(kEvalProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  webkit_user_content_manager_register_script_message_handler(content, "probe");
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_probe), &watch);

  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web->get(),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_set_size_request(window, 400, 300);
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &watch);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), &watch);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), std::string(program_origin::kUrl).c_str());
  const guint timer = g_timeout_add_seconds(30, give_up, loop);
  g_main_loop_run(loop);
  if (!watch.finished.empty() && watch.finished.back() == watch.until) g_source_remove(timer);

  // The embedded page's own script sent the view on to the service: its hash let it run.
  ASSERT_FALSE(watch.finished.empty());
  EXPECT_EQ(watch.finished.back(), watch.until);
  const std::string origin(program_origin::kUrl);
  EXPECT_EQ(watch.probes, (std::vector<std::string>{origin + " refused", watch.until + " allowed"}))
      << "the policy holds on the program origin, and only there";

  gtk_widget_destroy(window);
  g_main_loop_unref(loop);
}

TEST(ProgramOriginInWebKit, AMissingAssetFailsTheLoad) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  config::AppConfig empty;
  empty.identifier = "test.corvane.origin";
  auto web = WebContext::create(empty.identifier, /*ephemeral=*/true, "", /*confined=*/false);
  ASSERT_TRUE(web.ok());
  web->register_program_origin(empty);

  struct Failure {
    GMainLoop* loop = nullptr;
    bool failed = false;
    bool finished = false;
  } result;
  result.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* view = webkit_web_view_new_with_context(web->get());
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                     static_cast<Failure*>(data)->failed = true;
                     return FALSE;
                   }),
                   &result);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* r = static_cast<Failure*>(data);
                     if (event == WEBKIT_LOAD_FINISHED) {
                       r->finished = true;
                       g_main_loop_quit(r->loop);
                     }
                   }),
                   &result);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "corvane-app://localhost/missing");
  const guint timer = g_timeout_add_seconds(20, give_up, result.loop);
  g_main_loop_run(result.loop);
  if (result.finished) g_source_remove(timer);
  EXPECT_TRUE(result.finished);
  EXPECT_TRUE(result.failed);
  gtk_widget_destroy(window);
  g_main_loop_unref(result.loop);
}

}  // namespace
}  // namespace corvane::shell::gtk
