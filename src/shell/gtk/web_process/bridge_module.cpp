// The bridge's web-process module. WebKit loads it into each web process of the program's
// web context; for every page whose view carries the bridge it calls the page-side
// object's function in the top frame's page world, before any script of the page runs,
// and hands it `post`, which sends one request to the view as a user message and calls
// the page back with the reply. Sub-frames get nothing. It also runs the scripts the
// program sends a page. See bridge_module.h.
#include "bridge_module.h"

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "frame_watch.h"
#include "gobject_ptr.h"
#include "js_context.h"

namespace corvane::shell::gtk {
namespace {

struct ModuleData {
  std::string page_function;
  std::string page_names;
  GObjectPtr<WebKitScriptWorld> bridge_world;
  GObjectPtr<WebKitScriptWorld> watch_world;
};

// Set once when WebKit initialises the module; lives as long as the web process.
ModuleData* module_data = nullptr;

// The calls themselves go through JavaScriptCore's C API rather than its GObject one: the
// GObject API wraps every argument and result of a call in a new object and passes them
// through a generic marshaller, which left the page's calls about 5 % slower than a bare
// message handler's (bench/host_overhead); with the C API they are level.

// Where a `post` function sends its requests: the page, and whether the frame it was
// installed in is the top one (always, today; the program checks it all the same).
struct PostTarget {
  WebKitWebPage* page;
  bool top_frame;
};

// One call on its way: the page's callback, kept from the collector, in its context,
// until the answer has been handed to it.
class PendingCall {
 public:
  PendingCall(JSContextRef context, JSObjectRef done)
      : context_(JSGlobalContextRetain(JSContextGetGlobalContext(context))), done_(done) {
    JSValueProtect(context_, done_);
  }
  ~PendingCall() {
    JSValueUnprotect(context_, done_);
    JSGlobalContextRelease(context_);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  JSGlobalContextRef context() const { return context_; }
  JSObjectRef done() const { return done_; }

 private:
  JSGlobalContextRef context_;
  JSObjectRef done_;
};

// The text of a JavaScript value (an exception's message, a request), as UTF-8.
std::string text_of(JSContextRef context, JSValueRef value) {
  const JsString string = JsString::adopt(JSValueToStringCopy(context, value, nullptr));
  if (string.get() == nullptr) return {};
  std::string text(JSStringGetMaximumUTF8CStringSize(string.get()), '\0');
  text.resize(JSStringGetUTF8CString(string.get(), text.data(), text.size()) - 1);
  return text;
}

void log_exception(JSContextRef context, JSValueRef exception, const char* what) {
  if (exception == nullptr) return;
  g_warning("the bridge's %s failed: %s", what, text_of(context, exception).c_str());
}

JSValueRef string_value(JSContextRef context, const char* text) {
  return JSValueMakeString(context, JsString(text).get());
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  GErrorPtr error(raw_error);
  JSGlobalContextRef context = call->context();
  GVariant* answer = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  JSValueRef arguments[2];
  std::size_t count = 1;
  if (answer != nullptr && g_variant_is_of_type(answer, G_VARIANT_TYPE(kBridgeAnswerType))) {
    arguments[0] = string_value(context, g_variant_get_string(answer, nullptr));
  } else {
    arguments[0] = JSValueMakeNull(context);
    arguments[1] =
        string_value(context, error ? error->message : "the program's reply holds no answer");
    count = 2;
  }
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(context, call->done(), nullptr, count, arguments, &exception);
  log_exception(context, exception, "answer callback");
}

// The page-side object's `post(requestText, done)`.
JSValueRef post(JSContextRef context, JSObjectRef function, JSObjectRef, std::size_t count,
                const JSValueRef arguments[], JSValueRef*) {
  const auto* target = static_cast<const PostTarget*>(JSObjectGetPrivate(function));
  JSObjectRef done = count == 2 ? function_of(context, arguments[1]) : nullptr;
  // Only the page-side object calls this, with a request text and a function.
  if (target == nullptr || done == nullptr || !JSValueIsString(context, arguments[0])) {
    return JSValueMakeUndefined(context);
  }
  const std::string text = text_of(context, arguments[0]);
  WebKitUserMessage* message = webkit_user_message_new(
      kBridgeMessage,
      g_variant_new(kBridgeRequestType, static_cast<gboolean>(target->top_frame), text.c_str()));
  webkit_web_page_send_message_to_view(target->page, message, nullptr, on_answer,
                                       new PendingCall(context, done));
  return JSValueMakeUndefined(context);
}

// The class of `post` functions: callable, each holding its PostTarget.
JSClassRef post_class() {
  static JSClassRef made = native_function_class<PostTarget>("post", post);
  return made;
}

// Whether the page's view registered the bridge's handler in the bridge's world.
bool carries_bridge(WebKitFrame* frame) {
  JSGlobalContextRef world = page_context(frame, module_data->bridge_world.get());
  if (world == nullptr) return false;
  JSValueRef value = JSContextGetGlobalObject(world);
  for (const std::string& name :
       {std::string("webkit"), std::string("messageHandlers"), std::string(kBridgeHandler)}) {
    JSObjectRef object = object_of(world, value);
    if (object == nullptr) return false;
    value = JSObjectGetProperty(world, object, JsString(name.c_str()).get(), nullptr);
  }
  return object_of(world, value) != nullptr;
}

void on_window_object_cleared(WebKitScriptWorld* page_world, WebKitWebPage* page,
                              WebKitFrame* frame, gpointer) {
  watch_frame(page, frame, module_data->watch_world.get());
  if (!webkit_frame_is_main_frame(frame) || !carries_bridge(frame)) return;
  JSGlobalContextRef context = page_context(frame, page_world);
  if (context == nullptr) return;
  JSValueRef exception = nullptr;
  JSObjectRef install = function_of(
      context, JSEvaluateScript(context, JsString(module_data->page_function.c_str()).get(),
                                nullptr, nullptr, 1, &exception));
  JSValueRef names =
      JSValueMakeFromJSONString(context, JsString(module_data->page_names.c_str()).get());
  if (exception == nullptr && install != nullptr && names != nullptr) {
    JSObjectRef post_function =
        JSObjectMake(context, post_class(),
                     new PostTarget{page, static_cast<bool>(webkit_frame_is_main_frame(frame))});
    const JSValueRef arguments[] = {names, post_function};
    JSObjectCallAsFunction(context, install, nullptr, 2, arguments, &exception);
  }
  log_exception(context, exception, "page-side object");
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
  JSGlobalContextRef context = page_context(top_frame(page), webkit_script_world_get_default());
  if (context == nullptr) return TRUE;
  JSValueRef ignored = nullptr;  // the script's own failure
  JSEvaluateScript(context, JsString(g_variant_get_string(script, nullptr)).get(), nullptr, nullptr,
                   1, &ignored);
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
                         webkit_script_world_new_with_name(std::string(kBridgeWorld).c_str())),
                     GObjectPtr<WebKitScriptWorld>::adopt(webkit_script_world_new())};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
