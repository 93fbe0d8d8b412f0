// What the web-process module's parts share of JavaScriptCore's C API: an owned string,
// a value read as an object or a function, the class of native functions that carry
// their own data, and a frame's context in a script world.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

namespace corvane::shell::gtk {

// A JavaScriptCore string, released with its owner.
class JsString {
 public:
  explicit JsString(const char* utf8) : string_(JSStringCreateWithUTF8CString(utf8)) {}
  static JsString adopt(JSStringRef string) { return JsString(string); }
  ~JsString() {
    if (string_ != nullptr) JSStringRelease(string_);
  }
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;

  JSStringRef get() const { return string_; }

 private:
  explicit JsString(JSStringRef string) : string_(string) {}
  JSStringRef string_;
};

// The value as an object, or nullptr when it is none (or missing).
inline JSObjectRef object_of(JSContextRef context, JSValueRef value) {
  return value != nullptr && JSValueIsObject(context, value)
             ? JSValueToObject(context, value, nullptr)
             : nullptr;
}

// The value as a function, or nullptr when it is none.
inline JSObjectRef function_of(JSContextRef context, JSValueRef value) {
  JSObjectRef object = object_of(context, value);
  return object != nullptr && JSObjectIsFunction(context, object) ? object : nullptr;
}

// A class of callable objects named `name` that run `call`, each holding a `Target` (made
// with new, the object's private data) which goes when the page's collector frees it.
template <typename Target>
JSClassRef native_function_class(const char* name, JSObjectCallAsFunctionCallback call) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.callAsFunction = call;
  definition.finalize = [](JSObjectRef object) {
    delete static_cast<Target*>(JSObjectGetPrivate(object));
  };
  return JSClassCreate(&definition);
}

// WebKit marks a frame's C-API context deprecated in favour of its GObject one, which
// cannot hand a C-API function to the page; it works as documented. The module uses the
// C API throughout.
inline JSGlobalContextRef page_context(WebKitFrame* frame, WebKitScriptWorld* world) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_frame_get_javascript_context_for_script_world(frame, world);
#pragma GCC diagnostic pop
}

}  // namespace corvane::shell::gtk
