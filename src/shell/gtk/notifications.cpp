/*
 * Sends notifications whose click comes back as a menu event. The constructor registers one
 * string-taking action on the application, send() attaches a menu item's id to it as the target,
 * and on_menu_item() receives that id on activation. offered_ links the two ends: send() fills it,
 * on_menu_item() checks it.
 */
#include "notifications.h"

#include <utility>

#include "gobject_ptr.h"

namespace corvane::shell::gtk {
namespace {

// The action is registered under its bare name but addressed with the "app." prefix, so the two
// strings must change together.
constexpr const char* kMenuItemAction = "notification-menu-item";
constexpr const char* kDetailedMenuItemAction = "app.notification-menu-item";

}  // namespace

Notifications::Notifications(GApplication* application, MenuEvent menu_event)
    : application_(application), menu_event_(std::move(menu_event)) {
  auto action =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kMenuItemAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_menu_item), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
}

Notifications::~Notifications() {
  // The action's handler holds a raw pointer to this object, so the action must not outlast it.
  g_action_map_remove_action(G_ACTION_MAP(application_), kMenuItemAction);
}

void Notifications::send(const Notification& notification) {
  auto sent = GObjectPtr<GNotification>::adopt(g_notification_new(notification.title.c_str()));
  g_notification_set_body(sent.get(), notification.body.c_str());
  if (notification.button) {
    const char* id = notification.button->menu_item_id.c_str();
    g_notification_add_button_with_target_value(sent.get(), notification.button->text.c_str(),
                                                kDetailedMenuItemAction, g_variant_new_string(id));
    // Each call takes over the floating GVariant it is given, so the button and the default action
    // need one each.
    g_notification_set_default_action_and_target_value(sent.get(), kDetailedMenuItemAction,
                                                       g_variant_new_string(id));
    offered_.insert(notification.button->menu_item_id);
  }
  g_application_send_notification(application_, notification.id.c_str(), sent.get());
}

void Notifications::on_menu_item(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<Notifications*>(data);
  if (parameter == nullptr || !self->menu_event_) return;
  const std::string id = g_variant_get_string(parameter, nullptr);
  // The action is reachable over the session bus: it chooses only the items that a
  // notification of this run offered, never one that someone else names.
  if (self->offered_.contains(id)) self->menu_event_(id);
}

}  // namespace corvane::shell::gtk
