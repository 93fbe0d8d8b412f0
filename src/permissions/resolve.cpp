// Resolving the declared capabilities against the permission catalogue into the table of
// command grants. config/capabilities/*.json each declare one capability:
//
//   {"identifier": "default", "windows": ["main"], "webviews": [], "local": true,
//    "remote": {"urls": ["https://example.com/*"]},
//    "permissions": ["allow-get-device-battery", "window:allow-start-dragging"]}
//
// "local" defaults to false and "remote" to no URL: a capability reaches only the pages
// it names.
#include <set>

#include "corvane/permissions/declared_data.h"
#include "declared_json.h"

namespace corvane::permissions {
namespace {

// Expands a permission or set identifier into permissions, depth first, each permission
// once, and refuses sets that contain themselves.
Status expand(const PermissionCatalogue& catalogue, const std::string& id,
              std::vector<std::string>& stack, std::set<std::string>& seen,
              std::vector<const Permission*>& out) {
  // Permissions are looked up before sets. One reached a second time, directly or through another
  // set, is skipped and keeps its first position in `out`.
  if (auto permission = catalogue.permissions.find(id); permission != catalogue.permissions.end()) {
    if (seen.insert(id).second) out.push_back(&permission->second);
    return {};
  }
  auto set = catalogue.sets.find(id);
  // Set members were checked when the catalogue was read, so this catches identifiers that a
  // capability names itself.
  if (set == catalogue.sets.end()) {
    return make_error("permission `" + id + "` is not in the permission catalogue");
  }
  // `stack` holds the sets now being expanded, not those already finished. Two sets may therefore
  // share a third, while a set that leads back to itself (a, b, a) is refused before the recursion
  // can run on without end.
  for (const std::string& open : stack) {
    if (open == id) return make_error("permission set `" + id + "` contains itself");
  }
  stack.push_back(id);
  for (const std::string& member : set->second) {
    if (Status expanded = expand(catalogue, member, stack, seen, out); !expanded) return expanded;
  }
  // Closes the set so that a sibling may name it again. On an error the stack is left as it is,
  // because the caller gives up on it.
  stack.pop_back();
  return {};
}

// An absent key gives an empty list, which matches no label. A single pattern that does not parse
// fails the whole capability.
Result<std::vector<GlobPattern>> label_patterns(const nlohmann::json& capability,
                                                std::string_view key, std::string_view where) {
  auto texts = string_list(capability, key, where, false);
  if (!texts) return texts.error();
  std::vector<GlobPattern> patterns;
  for (const std::string& text : *texts) {
    auto pattern = GlobPattern::parse(text);
    if (!pattern) return make_error(std::string(where) + ": " + pattern.error().message);
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// Adds `grants` under each command key, at most once per capability and key.
void add_grants(std::map<std::string, std::vector<CommandGrant>, std::less<>>& table,
                const std::vector<std::string>& keys, const std::vector<CommandGrant>& grants,
                std::set<std::string>& done) {
  for (const std::string& key : keys) {
    // Two permissions of one capability may cover the same command; without this test its grants
    // would be listed twice. Another capability brings its own `done` and appends to the same
    // list.
    if (!done.insert(key).second) continue;
    // Creates the entry even when `grants` is empty, as for a capability with neither local nor
    // remote pages; check() then finds nothing that matches.
    auto& list = table[key];
    list.insert(list.end(), grants.begin(), grants.end());
  }
}

// Resolves one capability in three steps: build its grants, expand its permissions, then file the
// grants under the command keys. The table is written only in the last step, so a capability that
// fails adds nothing to it.
Status resolve_capability(const DeclaredFile& file, const PermissionCatalogue& catalogue,
                          std::set<std::string>& identifiers, CapabilityTable& table) {
  auto json = parse_declared_object(file);
  if (!json) return json.error();
  auto identifier = optional_string(*json, "identifier", file.name, true);
  if (!identifier) return identifier.error();
  const std::string& name = **identifier;
  if (!identifiers.insert(name).second) {
    return make_error(std::string(file.name) + ": capability `" + name + "` declared twice");
  }
  const std::string where = "capability `" + name + "`";

  auto windows = label_patterns(*json, "windows", where);
  if (!windows) return windows.error();
  auto webviews = label_patterns(*json, "webviews", where);
  if (!webviews) return webviews.error();

  bool local = false;
  if (auto it = json->find("local"); it != json->end()) {
    if (!it->is_boolean()) return make_error(where + ": `local` must be true or false");
    local = it->get<bool>();
  }
  std::vector<std::string> remote_urls;
  if (auto it = json->find("remote"); it != json->end()) {
    if (!it->is_object()) return make_error(where + ": `remote` must be an object");
    // Once `remote` is present, `urls` is required, though it may be an empty list, which adds no
    // remote grant.
    auto urls = string_list(*it, "urls", where + ": remote", true);
    if (!urls) return urls.error();
    remote_urls = std::move(*urls);
  }

  // The capability's grants, in their fixed order: local first, then each remote pattern.
  std::vector<CommandGrant> grants;
  // The base grant has no remote pattern and so serves as the local one; remote grants are copies
  // with the pattern filled in. With `local` true and two URLs, each command gets three grants,
  // with `local` false two.
  CommandGrant base{std::nullopt, *windows, *webviews, name};
  if (local) grants.push_back(base);
  for (const std::string& text : remote_urls) {
    auto pattern = RemoteUrlPattern::create(text);
    if (!pattern) {
      return make_error(where + ": remote URL pattern `" + text +
                        "` does not parse: " + pattern.error().message);
    }
    CommandGrant remote = base;
    remote.remote = std::move(*pattern);
    grants.push_back(std::move(remote));
  }

  auto permission_ids = string_list(*json, "permissions", where, true);
  if (!permission_ids) return permission_ids.error();
  std::vector<const Permission*> permissions;
  std::set<std::string> seen;
  for (const std::string& id : *permission_ids) {
    // The stack starts empty for each identifier, as it tracks a single path of nested sets.
    // `seen` and `permissions` span the whole list, so a permission named both directly and
    // through a set is taken once.
    std::vector<std::string> stack;
    if (Status expanded = expand(catalogue, id, stack, seen, permissions); !expanded) {
      return make_error(where + ": " + expanded.error().message);
    }
  }
  // Allowed and denied keys are tracked apart: a command that the capability both allows and
  // denies has to reach both tables, or the denial could be lost.
  std::set<std::string> allowed_done, denied_done;
  for (const Permission* permission : permissions) {
    add_grants(table.allowed, permission->allow, grants, allowed_done);
    add_grants(table.denied, permission->deny, grants, denied_done);
  }
  return {};
}

}  // namespace

// The catalogue is read first and must outlive the loop, because expansion collects pointers to
// its permissions. The table holds copies of keys and grants, so it can be returned after the
// catalogue is gone. The first error ends the resolution without a partial table.
Result<CapabilityTable> resolve_capabilities(const DeclaredCapabilityData& data) {
  auto catalogue = read_permission_catalogue(data.permission_files);
  if (!catalogue) return catalogue.error();
  CapabilityTable table;
  std::set<std::string> identifiers;
  // File order fixes the order of grants under a command, which check() keeps in its result.
  for (const DeclaredFile& file : data.capability_files) {
    if (Status resolved = resolve_capability(file, *catalogue, identifiers, table); !resolved) {
      return resolved.error();
    }
  }
  return table;
}

}  // namespace corvane::permissions
