/*
 * Runs two decisions about the display environment over tables of inputs: what to do with a
 * Wayland display name given the runtime folder, and which of two activation tokens to use. The
 * values are passed in as arguments, with nullptr for an unset one, so the tests neither change
 * the process environment nor need a display.
 */
#include "corvane/shell/gtk/core/display_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::shell {
namespace {

// At most one of `relative` and `unreachable` is set. With neither, the display name needs no
// change.
struct WaylandCase {
  const char* what;
  const char* display;
  const char* runtime_dir;
  std::optional<std::string> relative;
  bool unreachable;
};

TEST(WaylandDisplay, AnAbsoluteNameBecomesRelativeToTheRuntimeFolderOrIsUnreachable) {
  // Dots are resolved before the folders are compared: `/run/user/1000/./x/../wayland-1` becomes
  // `wayland-1`, while `/run/user/1000/../1001/wayland-1` lies outside. The match has to end at a
  // path separator, or `/run/user/10000` would pass for `/run/user/1000`.
  const WaylandCase cases[] = {
      {"unset", nullptr, "/run/user/1000", std::nullopt, false},
      {"a plain name", "wayland-0", "/run/user/1000", std::nullopt, false},
      {"a relative path", "sub/wayland-0", "/run/user/1000", std::nullopt, false},
      {"in the runtime folder", "/run/user/1000/wayland-1", "/run/user/1000", "wayland-1", false},
      {"the runtime folder named with a trailing slash", "/run/user/1000/wayland-1",
       "/run/user/1000/", "wayland-1", false},
      {"in a folder below it", "/run/user/1000/compositor/wayland-1", "/run/user/1000",
       "compositor/wayland-1", false},
      {"written with dots that stay inside", "/run/user/1000/./x/../wayland-1", "/run/user/1000",
       "wayland-1", false},
      {"elsewhere", "/tmp/wayland-1", "/run/user/1000", std::nullopt, true},
      {"a folder whose name only begins like it", "/run/user/10000/wayland-1", "/run/user/1000",
       std::nullopt, true},
      {"dots that lead out", "/run/user/1000/../1001/wayland-1", "/run/user/1000", std::nullopt,
       true},
      {"the runtime folder itself", "/run/user/1000", "/run/user/1000", std::nullopt, true},
      {"no runtime folder", "/run/user/1000/wayland-1", nullptr, std::nullopt, true},
      {"a relative runtime folder", "/run/user/1000/wayland-1", "run", std::nullopt, true},
  };
  for (const WaylandCase& c : cases) {
    SCOPED_TRACE(c.what);
    const WaylandDisplayPlan plan = plan_wayland_display(c.display, c.runtime_dir);
    EXPECT_EQ(plan.relative, c.relative);
    EXPECT_EQ(plan.unreachable.has_value(), c.unreachable);
    if (plan.unreachable) {
      // The message has to quote the display as it was given. A row marked unreachable therefore
      // needs a non-null `display`.
      EXPECT_NE(plan.unreachable->find(c.display), std::string::npos);
    }
  }
}

TEST(ActivationToken, WaylandsFirstThenTheStartupNotifications) {
  struct Case {
    const char* xdg;
    const char* desktop;
    std::optional<std::string> token;
  };
  // An empty value counts as unset, so the next candidate gets its turn. The bytes ff fe are not
  // valid UTF-8 and give no token.
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt},
      {"wl-token", nullptr, "wl-token"},
      {nullptr, "x11-id_TIME123", "x11-id_TIME123"},
      {"wl-token", "x11-id_TIME123", "wl-token"},
      {"", "x11-id_TIME123", "x11-id_TIME123"},
      {"\xff\xfe", nullptr, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(activation_token(c.xdg, c.desktop), c.token)
        << (c.xdg ? c.xdg : "(unset)") << " / " << (c.desktop ? c.desktop : "(unset)");
  }
}

}  // namespace
}  // namespace corvane::shell
