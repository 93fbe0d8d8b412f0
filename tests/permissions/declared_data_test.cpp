// The permission catalogue as declared, and resolution failures that must end start-up.
#include "corvane/permissions/declared_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "flavor_data.h"

namespace corvane::permissions {
namespace {

// Compares whole strings, so "window:allow-start" would not be found by way of
// "window:allow-start-dragging".
bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Derives two permission identifiers from each module command key and looks both up. The fatal
// assertions come before the iterators are dereferenced, so a missing permission ends the test
// instead of reading past the map's end.
TEST(PermissionCatalogue, EveryModuleCommandHasAllowAndDeny) {
  auto catalogue = read_permission_catalogue(standin_declared_data().permission_files);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().message;
  size_t module_commands = 0;
  for (const std::string& key : catalogue->commands) {
    // Searching backwards from position 0 can only match at index 0, which makes this a prefix
    // test. Keys without the prefix are the program's own commands; they need no deny permission
    // and are not counted.
    if (key.rfind("plugin:", 0) != 0) continue;
    ++module_commands;
    // "plugin:window|start_dragging" -> "window:allow-start-dragging"
    std::string module = key.substr(7, key.find('|') - 7);
    // In "plugin:window|start_dragging" the bar is at index 13, so the module is the 6 characters
    // from index 7 and the command is everything from index 14.
    std::string command = key.substr(key.find('|') + 1);
    // Command keys use underscores where permission identifiers use hyphens. Only the command part
    // is rewritten; a module name such as "deep-link" already has its hyphen.
    std::replace(command.begin(), command.end(), '_', '-');
    auto allow = catalogue->permissions.find(module + ":allow-" + command);
    auto deny = catalogue->permissions.find(module + ":deny-" + command);
    ASSERT_NE(allow, catalogue->permissions.end()) << key;
    ASSERT_NE(deny, catalogue->permissions.end()) << key;
    // The whole list is compared, so a permission that also allowed a second command would fail
    // here. The key in the list keeps its prefix and underscores, unlike the identifier.
    EXPECT_EQ(allow->second.allow, std::vector<std::string>{key});
    EXPECT_EQ(deny->second.deny, std::vector<std::string>{key});
  }
  // Without a lower bound the loop above would pass on a catalogue with no module commands at all.
  EXPECT_GT(module_commands, 100u);
  for (const char* key : {"plugin:window|start_dragging", "plugin:window|start_resize_dragging",
                          "plugin:event|listen", "plugin:event|emit_to",
                          "plugin:deep-link|is_registered", "plugin:dialog|save",
                          "plugin:updater|download_and_install", "plugin:webview|create_webview"}) {
    EXPECT_TRUE(contains(catalogue->commands, key)) << key;
  }
}

// The program's own permissions carry no module prefix, either in the identifier or in the command
// they allow: "allow-get-device-battery" lists just "get_device_battery". They also have no deny
// counterpart, which is looked up separately at the end.
TEST(PermissionCatalogue, ProgramPermissionsAreBareAndAllowOnly) {
  auto catalogue = read_permission_catalogue(standin_declared_data().permission_files);
  ASSERT_TRUE(catalogue.ok());
  for (auto [id, command] : {std::pair{"allow-get-device-battery", "get_device_battery"},
                             std::pair{"allow-set-traffic-light-y", "set_traffic_light_y"},
                             std::pair{"allow-start-auth-session", "start_auth_session"}}) {
    auto it = catalogue->permissions.find(id);
    ASSERT_NE(it, catalogue->permissions.end()) << id;
    EXPECT_EQ(it->second.allow, std::vector<std::string>{command});
    EXPECT_TRUE(it->second.deny.empty());
  }
  EXPECT_FALSE(catalogue->permissions.contains("deny-get-device-battery"));
}

// Sets are kept as lists of names, not flattened: "core:default" holds "window:default" itself,
// not the permissions inside it. Turning nested sets into commands is left to resolution.
TEST(PermissionCatalogue, CoreDefaultGathersModuleDefaults) {
  auto catalogue = read_permission_catalogue(standin_declared_data().permission_files);
  ASSERT_TRUE(catalogue.ok());
  auto core = catalogue->sets.find("core:default");
  ASSERT_NE(core, catalogue->sets.end());
  for (const char* module :
       {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    EXPECT_TRUE(contains(core->second, std::string(module) + ":default")) << module;
  }
  // Dragging is never part of a default set: the capability names it on its own.
  auto window = catalogue->sets.find("window:default");
  ASSERT_NE(window, catalogue->sets.end());
  // This absence would also hold for an empty set; the next check shows that the set has members
  // under the same qualified form of name.
  EXPECT_FALSE(contains(window->second, "window:allow-start-dragging"));
  EXPECT_TRUE(contains(window->second, "window:allow-title"));
}

// A minimal catalogue plus one capability, for the failure cases.
constexpr std::string_view kCatalogue = R"({
  "module": "window", "commands": ["close", "title"],
  "default": {"permissions": ["allow-title"]},
  "permissions": [
    {"identifier": "allow-close", "commands": {"allow": ["close"], "deny": []}},
    {"identifier": "allow-title", "commands": {"allow": ["title"]}},
    {"identifier": "deny-close", "commands": {"deny": ["close"]}}
  ]})";
// Two default sets that contain each other.
constexpr std::string_view kLoopA = R"({
  "module": "a", "commands": [], "default": {"permissions": ["b:default"]}, "permissions": []})";
// Names with a colon point into another module, while a bare name in a catalogue file belongs to
// the file's own module, as "allow-title" does above. Both files are needed to close the loop.
constexpr std::string_view kLoopB = R"({
  "module": "b", "commands": [], "default": {"permissions": ["a:default"]}, "permissions": []})";

// Resolves one capability against one catalogue file and hands back the table or the error. The
// catalogue defaults to the minimal one, so a case that only varies the capability passes a single
// argument.
Result<CapabilityTable> resolve_one(const std::string& capability,
                                    std::string_view catalogue = kCatalogue) {
  DeclaredCapabilityData data;
  data.permission_files = {{"window.json", catalogue}};
  // The file name matters: the "not JSON" case expects "test.json" in its message.
  data.capability_files = {{"test.json", capability}};
  return resolve_capabilities(data);
}

// Wraps the given fields in a local capability for the window "main". The fixed part ends in a
// comma, so the fields must not be empty or the result is not valid JSON. Cases that need another
// window pattern or another `local` value write out their whole text instead.
std::string capability(const std::string& fields) {
  return R"({"identifier": "test", "windows": ["main"], "local": true, )" + fields + "}";
}

// Each case breaks one thing and looks for its own piece of the message, so a capability turned
// down for some other reason does not pass.
TEST(ResolveCapabilities, FailuresEndStartUp) {
  struct Case {
    const char* name;
    std::string capability;
    const char* message_part;
  };
  // A capability has to use the qualified name: "allow-close" is unknown although the catalogue
  // holds "window:allow-close", because no module is filled in here. An absent `permissions` is an
  // error of its own, reported even when the `remote` list is present and empty.
  const Case cases[] = {
      {"bad remote pattern",
       capability(R"("remote": {"urls": ["https://(/*"]}, "permissions": ["window:allow-close"])"),
       "remote URL pattern `https://(/*` does not parse"},
      {"bad label pattern",
       R"({"identifier": "t", "windows": ["ma[in"], "permissions": ["window:allow-close"]})",
       "character class"},
      {"unknown permission", capability(R"("permissions": ["window:allow-fly"])"),
       "`window:allow-fly` is not in the permission catalogue"},
      {"program permission not declared", capability(R"("permissions": ["allow-close"])"),
       "`allow-close` is not in the permission catalogue"},
      {"not JSON", "{\"identifier\": ", "test.json is not valid JSON"},
      {"permissions missing", capability(R"("remote": {"urls": []})"), "missing `permissions`"},
      {"local not boolean",
       R"({"identifier": "t", "windows": ["main"], "local": "yes", "permissions": []})",
       "`local` must be true or false"},
  };
  for (const Case& c : cases) {
    auto table = resolve_one(c.capability);
    // The error is read only after the result is known to have failed. The assertion is fatal, so
    // one capability that resolves also ends the cases after it.
    ASSERT_FALSE(table.ok()) << c.name;
    EXPECT_NE(table.error().message.find(c.message_part), std::string::npos)
        << c.name << ": " << table.error().message;
  }
}

// Here the capability stays fixed and well formed while the catalogue varies, so each expected
// message is about the catalogue file.
TEST(ResolveCapabilities, CatalogueFailures) {
  const std::string cap = capability(R"("permissions": ["window:allow-close"])");
  struct Case {
    const char* name;
    std::string catalogue;
    const char* message_part;
  };
  // A permission may only name commands its module lists, so "clse" fails against ["close"]. In
  // the set case the file says "allow-x" but the message says `window:allow-x`, because the module
  // is put in front before the look-up.
  const Case cases[] = {
      {"command not in module",
       R"({"module": "window", "commands": ["close"], "permissions": [
            {"identifier": "allow-close", "commands": {"allow": ["clse"]}}]})",
       "`clse` is not a command of the module"},
      {"duplicate permission",
       R"({"module": "window", "commands": ["close"], "permissions": [
            {"identifier": "allow-close", "commands": {"allow": ["close"]}},
            {"identifier": "allow-close", "commands": {"allow": ["close"]}}]})",
       "declared twice"},
      {"set names unknown",
       R"({"module": "window", "commands": ["close"], "default": {"permissions": ["allow-x"]},
           "permissions": [{"identifier": "allow-close", "commands": {"allow": ["close"]}}]})",
       "names `window:allow-x`"},
      {"module missing", R"({"commands": [], "permissions": []})", "`module` must be"},
  };
  for (const Case& c : cases) {
    auto table = resolve_one(cap, c.catalogue);
    ASSERT_FALSE(table.ok()) << c.name;
    EXPECT_NE(table.error().message.find(c.message_part), std::string::npos)
        << c.name << ": " << table.error().message;
  }
}

// Covers three properties of expansion: a cycle is reported as an error, a permission reached by
// two routes is stored once, and a denial outweighs a grant of the same command.
TEST(ResolveCapabilities, SetsExpandDenialsAreCheckedAndCyclesFail) {
  DeclaredCapabilityData data;
  data.permission_files = {{"a.json", kLoopA}, {"b.json", kLoopB}};
  const std::string looping = capability(R"("permissions": ["a:default"])");
  data.capability_files = {{"test.json", looping}};
  // Following "a:default" leads to "b:default" and back to "a:default". The expansion has to
  // notice the return and stop with an error, or it would never end.
  auto looped = resolve_capabilities(data);
  ASSERT_FALSE(looped.ok());
  EXPECT_NE(looped.error().message.find("contains itself"), std::string::npos)
      << looped.error().message;

  constexpr std::string_view kFlat = R"({
    "module": "window", "commands": ["close", "title"],
    "default": {"permissions": ["allow-title", "allow-close"]},
    "permissions": [
      {"identifier": "allow-close", "commands": {"allow": ["close"]}},
      {"identifier": "allow-title", "commands": {"allow": ["title"]}},
      {"identifier": "deny-close", "commands": {"deny": ["close"]}}]})";
  // "window:default" brings in title and close, the second name repeats title, and the third
  // denies close. Allowing and denying the same command is not a resolution error; the conflict is
  // settled when a call is checked.
  auto table = resolve_one(
      capability(R"("permissions": ["window:default", "window:allow-title", "window:deny-close"])"),
      kFlat);
  ASSERT_TRUE(table.ok()) << table.error().message;
  // The table is keyed by the full command key. Counting first keeps a missing key from making
  // at() throw below.
  ASSERT_EQ(table->allowed.count("plugin:window|title"), 1u);
  // Named twice (in the set and on its own), granted once.
  EXPECT_EQ(table->allowed.at("plugin:window|title").size(), 1u);
  auto local = Origin{LocalOrigin{}};
  // Granting title with the same labels and origin shows that the capability applies here, so the
  // refusal of close below can only come from its denial.
  EXPECT_TRUE(check(*table, "plugin:window|title", "main", "main", local));
  // Allowed by the set but denied as well: the denial wins.
  EXPECT_FALSE(check(*table, "plugin:window|close", "main", "main", local));
}

}  // namespace
}  // namespace corvane::permissions
