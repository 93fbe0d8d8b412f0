// Pieces of the GTK backend that need no display: accelerator texts, the page zoom keys,
// the deep-link reports, and the names of the load-error domains that decide what a failed
// load shows.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "corvane/shell/gtk/core/page_recovery.h"
#include "deep_link.h"
#include "menu.h"
#include "page_life.h"
#include "zoom_keys.h"

namespace corvane::shell::gtk {
namespace {

TEST(Accelerators, CommandOrControlMeansControlHere) {
  // The key comes back as the lower-case keyval although the text has a capital R, and the
  // letter's case adds no Shift to the modifiers.
  auto reload = parse_accelerator("CmdOrCtrl+R");
  ASSERT_TRUE(reload.ok());
  EXPECT_EQ(reload->key, static_cast<guint>(GDK_KEY_r));
  EXPECT_EQ(reload->modifiers, GDK_CONTROL_MASK);

  auto redo = parse_accelerator("Shift+Ctrl+Z");
  ASSERT_TRUE(redo.ok());
  EXPECT_EQ(redo->key, static_cast<guint>(GDK_KEY_z));
  EXPECT_EQ(redo->modifiers, GDK_SHIFT_MASK | GDK_CONTROL_MASK);

  auto full_screen = parse_accelerator("F11");
  ASSERT_TRUE(full_screen.ok());
  EXPECT_EQ(full_screen->key, static_cast<guint>(GDK_KEY_F11));
  EXPECT_EQ(full_screen->modifiers, 0);

  // The first plus separates and the second is the key itself, so splitting on every plus would
  // lose it.
  auto plus = parse_accelerator("Ctrl++");
  ASSERT_TRUE(plus.ok());
  EXPECT_EQ(plus->key, static_cast<guint>(GDK_KEY_plus));
}

// Only for a window whose entry turns the zoom keys on.
TEST(ZoomKeys, ControlWithPlusMinusOrZeroZooms) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const auto ctrl_alt = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK);
  // An empty after means the key is not a zoom key and the level is left alone. That differs from
  // a zoom key at a limit, which still yields a value: the unchanged limit.
  const struct {
    guint key;
    GdkModifierType state;
    double level;
    std::optional<double> after;
  } cases[] = {
      {GDK_KEY_plus, ctrl_shift, 1.0, 1.1},
      {GDK_KEY_equal, ctrl, 1.0, 1.1},
      {GDK_KEY_KP_Add, ctrl, 1.0, 1.1},
      {GDK_KEY_minus, ctrl, 1.1, 1.0},
      {GDK_KEY_KP_Subtract, ctrl, 1.0, 1.0 / 1.1},
      {GDK_KEY_0, ctrl, 2.5, 1.0},
      {GDK_KEY_KP_0, ctrl, 0.5, 1.0},
      {GDK_KEY_plus, ctrl, kMaxZoomLevel, kMaxZoomLevel},
      {GDK_KEY_minus, ctrl, kMinZoomLevel, kMinZoomLevel},
      {GDK_KEY_plus, static_cast<GdkModifierType>(0), 1.0, std::nullopt},
      {GDK_KEY_plus, ctrl_alt, 1.0, std::nullopt},
      {GDK_KEY_r, ctrl, 1.0, std::nullopt},
  };
  // Each step multiplies or divides by 1.1, so minus takes 1.1 to 1.0 and 1.0 to about 0.909,
  // while zero returns to 1.0 from either side. Shift is accepted along with Control, since many
  // layouts need it to type a plus, but adding Alt makes the key no zoom key.
  for (const auto& c : cases) {
    const auto after = zoom_level_after_key(c.key, c.state, c.level);
    // Stops the test on a mismatch, so that c.after holds a value whenever it is dereferenced
    // below.
    ASSERT_EQ(after.has_value(), c.after.has_value()) << gdk_keyval_name(c.key);
    if (after) {
      // The levels are results of floating-point multiplication and division, so they are compared
      // within a tolerance.
      EXPECT_NEAR(*after, *c.after, 1e-9) << gdk_keyval_name(c.key);
    }
  }
}

TEST(Accelerators, UnknownPartsAreErrors) {
  // "Ctrl+" ends without a key, and "+R" starts with an empty part. "Ctrl++R" is refused although
  // "Ctrl++" parses, because a plus counts as the key only at the end.
  for (const char* text : {"", "Hyper+R", "Ctrl+NoSuchKey", "Ctrl+", "Ctrl++R", "+R"}) {
    auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed.ok()) << text;
  }
}

TEST(DeepLinkReports, OnlyTheProgramsSchemesAreReported) {
  // Schemes match regardless of case, but the URLs keep their spelling and order. Text without a
  // colon has no scheme and is dropped.
  EXPECT_EQ(urls_of_schemes({"corvane://a", "file:///tmp/x", "CORVANE:b", "https://c", "nocolon"},
                            {"corvane"}),
            (std::vector<std::string>{"corvane://a", "CORVANE:b"}));
  EXPECT_TRUE(urls_of_schemes({"file:///tmp/x"}, {"corvane"}).empty());
}

TEST(DeepLinkReports, ReportsAreJsonArraysOfStrings) {
  EXPECT_EQ(json_string_array({}), "[]");
  EXPECT_EQ(json_string_array({"corvane://a?q=\"x\"\\y", "corvane://b\n\x01"}),
            "[\"corvane://a?q=\\\"x\\\"\\\\y\",\"corvane://b\\n\\u0001\"]");
}

TEST(LoadErrorDomains, EachLibrarysErrorQuarkHasItsDomain) {
  // Quark numbers are handed out while the process runs, so the table takes them from the
  // libraries' own macros. A quark of an unlisted domain, and 0 for none, both fall to other.
  const std::pair<GQuark, LoadErrorDomain> cases[] = {
      {G_IO_ERROR, LoadErrorDomain::io},
      {G_RESOLVER_ERROR, LoadErrorDomain::resolver},
      {G_TLS_ERROR, LoadErrorDomain::tls},
      {WEBKIT_NETWORK_ERROR, LoadErrorDomain::network},
      {WEBKIT_POLICY_ERROR, LoadErrorDomain::policy},
      {WEBKIT_PLUGIN_ERROR, LoadErrorDomain::plugin},
      {WEBKIT_DOWNLOAD_ERROR, LoadErrorDomain::download},
      {g_quark_from_static_string("soup-session-error-quark"), LoadErrorDomain::other},
      {0, LoadErrorDomain::other},
  };
  for (const auto& [quark, domain] : cases) {
    // g_quark_to_string returns null for quark 0, so that case gets a text of its own.
    SCOPED_TRACE(quark != 0 ? g_quark_to_string(quark) : "no quark");
    EXPECT_EQ(load_error_domain(quark), domain);
  }
}

}  // namespace
}  // namespace corvane::shell::gtk
