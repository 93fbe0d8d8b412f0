#include "bridge_endpoint.h"

#include <string_view>
#include <utility>

#include "bridge_module.h"
#include "corvane/shell/bridge_scripts.h"
#include "gobject_ptr.h"

namespace corvane::shell::gtk {

BridgeEndpoint::BridgeEndpoint(WebKitWebView* view, Window& window, Handler handler)
    : view_(view), window_(window), handler_(std::move(handler)) {
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_message), this);
}

BridgeEndpoint::~BridgeEndpoint() {
  alive_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
}

void BridgeEndpoint::run_script(const std::string& script) {
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(kRunScriptMessage, g_variant_new_string(script.c_str())),
      nullptr, nullptr, nullptr);
}

gboolean BridgeEndpoint::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<BridgeEndpoint*>(data);
  const std::string_view name = webkit_user_message_get_name(message);
  if (name == kClickMessage) {
    GVariant* top = webkit_user_message_get_parameters(message);
    self->last_click_in_top_frame_ = top != nullptr &&
                                     g_variant_is_of_type(top, G_VARIANT_TYPE(kClickType)) &&
                                     g_variant_get_boolean(top);
    return TRUE;
  }
  if (name != kBridgeMessage) return FALSE;
  self->take_call(message);
  return TRUE;
}

// One bridge call from the top frame's page: the module says which frame it came from,
// the page only what it asks for. The request is parsed once and the command runs; the
// message is kept until its one reply, the answer written as text, which may come later
// (a helper program that has ended). A reply that comes after the window has closed goes
// nowhere.
void BridgeEndpoint::take_call(WebKitUserMessage* message) {
  gboolean top_frame = FALSE;
  const char* text = "";
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(kBridgeRequestType))) {
    g_variant_get(parameters, kBridgeRequestRead, &top_frame, &text);
  }
  BridgeRequest request = parse_bridge_request(text);

  // The page's URL as the web view has it now; nothing the page says about itself counts.
  const char* uri = webkit_web_view_get_uri(view_);
  CallSource source;
  source.top_frame = top_frame;
  source.page_url = uri != nullptr ? uri : "";
  source.webview_label = window_.label();

  CommandCall call;
  call.command = std::move(request.command);
  call.args = std::move(request.args);
  call.bytes_payload = request.bytes_payload;
  call.window = &window_;
  // A reference of the reply's own: the message is the signal's only while it is emitted.
  auto kept =
      GObjectPtr<WebKitUserMessage>::adopt(static_cast<WebKitUserMessage*>(g_object_ref(message)));
  CommandReply reply(
      call.command,
      [message = std::move(kept), alive = std::weak_ptr<const bool>(alive_)](CommandAnswer answer) {
        if (alive.expired()) return;
        // WebKit takes the reply's floating reference.
        webkit_user_message_send_reply(
            message.get(),
            webkit_user_message_new(
                kBridgeMessage, g_variant_new_string(bridge_answer(std::move(answer)).c_str())));
      });
  if (!request.refusal.empty()) {
    reply(make_error(request.refusal));
  } else if (handler_) {
    handler_(source, call, std::move(reply));
  } else {
    reply(make_error(not_allowed_text(call.command)));
  }
}

}  // namespace corvane::shell::gtk
