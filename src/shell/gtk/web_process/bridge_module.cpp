// The bridge's web-process module. WebKit loads it into each web process of the program's
// web context; for every page whose view carries the bridge it calls the page-side
// object's function in the top frame's page world, before any script of the page runs,
// and hands it `post`, which sends one request to the view as a user message and calls
// the page back with the reply. Sub-frames get nothing. It also runs the scripts the
// program sends a page. See bridge_module.h.
#include "bridge_module.h"

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>

#include "gobject_ptr.h"

namespace corvane::shell::gtk {
namespace {

struct ModuleData {
  std::string page_function;
  std::string page_names;
  GObjectPtr<WebKitScriptWorld> bridge_world;
};

// Set once when WebKit initialises the module; lives as long as the web process.
ModuleData* module_data = nullptr;

// Where a `post` function sends its requests: the page, and whether the frame it was
// installed in is the top one (always, today; the program checks it all the same).
struct PostTarget {
  WebKitWebPage* page;
  bool top_frame;
};

void log_exception(JSCContext* context, const char* what) {
  JSCException* exception = jsc_context_get_exception(context);
  if (exception == nullptr) return;
  GCharPtr report(jsc_exception_report(exception));
  g_warning("the bridge's %s failed: %s", what, report.get());
  jsc_context_clear_exception(context);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto done = GObjectPtr<JSCValue>::adopt(static_cast<JSCValue*>(data));
  GError* raw_error = nullptr;
  auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  GErrorPtr error(raw_error);
  JSCContext* context = jsc_value_get_context(done.get());
  GVariant* answer = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  // What the callback returns is of no interest: the temporaries release it.
  if (answer != nullptr && g_variant_is_of_type(answer, G_VARIANT_TYPE(kBridgeAnswerType))) {
    GObjectPtr<JSCValue>::adopt(jsc_value_function_call(
        done.get(), G_TYPE_STRING, g_variant_get_string(answer, nullptr), G_TYPE_NONE));
  } else {
    auto none = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(context));
    const char* why = error ? error->message : "the program's reply holds no answer";
    GObjectPtr<JSCValue>::adopt(jsc_value_function_call(done.get(), JSC_TYPE_VALUE, none.get(),
                                                        G_TYPE_STRING, why, G_TYPE_NONE));
  }
  log_exception(context, "answer callback");
}

// The page-side object's `post(requestText, done)`.
void post(const char* text, JSCValue* done, gpointer data) {
  const auto* target = static_cast<const PostTarget*>(data);
  if (!jsc_value_is_function(done)) return;  // only the page-side object calls this
  WebKitUserMessage* message = webkit_user_message_new(
      kBridgeMessage, g_variant_new(kBridgeRequestType, static_cast<gboolean>(target->top_frame),
                                    text != nullptr ? text : ""));
  webkit_web_page_send_message_to_view(target->page, message, nullptr, on_answer,
                                       g_object_ref(done));
}

// Whether the page's view registered the bridge's handler in the bridge's world.
bool carries_bridge(WebKitFrame* frame) {
  auto world = GObjectPtr<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, module_data->bridge_world.get()));
  auto object = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(world.get(), "webkit"));
  for (const std::string& name : {std::string("messageHandlers"), std::string(kBridgeHandler)}) {
    if (!jsc_value_is_object(object.get())) return false;
    object = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object.get(), name.c_str()));
  }
  return jsc_value_is_object(object.get());
}

void on_window_object_cleared(WebKitScriptWorld* page_world, WebKitWebPage* page,
                              WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !carries_bridge(frame)) return;
  auto context = GObjectPtr<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, page_world));
  auto install = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), module_data->page_function.c_str(),
                           static_cast<gssize>(module_data->page_function.size())));
  auto names = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_from_json(context.get(), module_data->page_names.c_str()));
  auto post_function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(post),
      new PostTarget{page, static_cast<bool>(webkit_frame_is_main_frame(frame))},
      [](gpointer target) { delete static_cast<PostTarget*>(target); }, G_TYPE_NONE, 2,
      G_TYPE_STRING, JSC_TYPE_VALUE));
  if (jsc_value_is_function(install.get())) {
    GObjectPtr<JSCValue>::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, names.get(),
                                                        JSC_TYPE_VALUE, post_function.get(),
                                                        G_TYPE_NONE));
  }
  log_exception(context.get(), "page-side object");
}

// WebKit marks the page's top frame deprecated in this API, with nothing in its place for
// a module that has a page and no frame at hand; it works as documented, and the module's
// other frame calls are not deprecated.
WebKitFrame* top_frame(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

// One of the program's scripts, sent by the view: run in the top frame's page world, as
// the page's own scripts are.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kRunScriptMessage) return FALSE;
  GVariant* script = webkit_user_message_get_parameters(message);
  if (script == nullptr || !g_variant_is_of_type(script, G_VARIANT_TYPE(kRunScriptType))) {
    return TRUE;
  }
  gsize length = 0;
  const char* text = g_variant_get_string(script, &length);
  auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(top_frame(page)));
  GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), text, static_cast<gssize>(length)));
  jsc_context_clear_exception(context.get());
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace
}  // namespace corvane::shell::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  using namespace corvane::shell::gtk;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  auto* variant = const_cast<GVariant*>(data);
  if (variant == nullptr || !g_variant_is_of_type(variant, G_VARIANT_TYPE(kBridgeModuleDataType))) {
    g_warning("the bridge's web-process module got no page-side object: no page has the bridge");
    return;
  }
  const char* page_function = nullptr;
  const char* page_names = nullptr;
  g_variant_get(variant, kBridgeModuleDataRead, &page_function, &page_names);
  module_data =
      new ModuleData{page_function, page_names,
                     GObjectPtr<WebKitScriptWorld>::adopt(
                         webkit_script_world_new_with_name(std::string(kBridgeWorld).c_str()))};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
