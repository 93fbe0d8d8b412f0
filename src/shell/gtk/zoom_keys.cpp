/*
 * Turns one key press and the current zoom level into the next level by fixed ratio steps, keeping
 * no state between calls.
 */
#include "zoom_keys.h"

#include <algorithm>

namespace corvane::shell::gtk {

std::optional<double> zoom_level_after_key(guint keyval, GdkModifierType state, double level) {
  // Shift is allowed: "+" is a shifted key on many layouts.
  const auto modifiers = state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  // Ctrl with Alt or Super is refused too; Caps Lock and Num Lock were masked out above, so they
  // don't matter.
  if (modifiers != GDK_CONTROL_MASK) return std::nullopt;
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      // From 2.8 a step gives 3.08, which is held at 3.0.
      return std::min(level * kZoomStep, kMaxZoomLevel);
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return std::max(level / kZoomStep, kMinZoomLevel);
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return 1.0;
    default:
      return std::nullopt;
  }
}

}  // namespace corvane::shell::gtk
