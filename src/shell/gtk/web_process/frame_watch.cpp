#include "frame_watch.h"

#include <cstddef>

#include "bridge_module.h"
#include "js_context.h"

namespace corvane::shell::gtk {
namespace {

struct ClickTarget {
  WebKitWebPage* page;
  bool top_frame;
};

// Clicks in the capture phase of the window, so that no listener of the page can stop one
// before it is told. Key presses that activate a link arrive as clicks too.
constexpr const char* kWatchScript =
    "(function (report) {"
    "  function seen(event) { if (event.isTrusted) report(); }"
    "  addEventListener('click', seen, true);"
    "  addEventListener('auxclick', seen, true);"
    "})";

// An embedded page of another site has no business capturing the user's pointer.
constexpr const char* kSubFrameScript =
    "delete Element.prototype.requestPointerLock;"
    "delete Document.prototype.exitPointerLock;";

JSValueRef report_click(JSContextRef context, JSObjectRef function, JSObjectRef, std::size_t,
                        const JSValueRef[], JSValueRef*) {
  const auto* target = static_cast<const ClickTarget*>(JSObjectGetPrivate(function));
  if (target != nullptr) {
    webkit_web_page_send_message_to_view(
        target->page,
        webkit_user_message_new(kClickMessage, g_variant_new(kClickType, target->top_frame)),
        nullptr, nullptr, nullptr);
  }
  return JSValueMakeUndefined(context);
}

JSClassRef report_class() {
  static JSClassRef made = native_function_class<ClickTarget>("reportClick", report_click);
  return made;
}

}  // namespace

void watch_frame(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* watch_world) {
  const bool top = webkit_frame_is_main_frame(frame);
  if (!top) {
    if (JSGlobalContextRef context = page_context(frame, webkit_script_world_get_default())) {
      JSEvaluateScript(context, JsString(kSubFrameScript).get(), nullptr, nullptr, 1, nullptr);
    }
  }
  JSGlobalContextRef context = page_context(frame, watch_world);
  if (context == nullptr) return;
  JSObjectRef install = function_of(context, JSEvaluateScript(context, JsString(kWatchScript).get(),
                                                              nullptr, nullptr, 1, nullptr));
  if (install == nullptr) return;
  const JSValueRef arguments[] = {
      JSObjectMake(context, report_class(), new ClickTarget{page, top})};
  JSObjectCallAsFunction(context, install, nullptr, 1, arguments, nullptr);
}

}  // namespace corvane::shell::gtk
