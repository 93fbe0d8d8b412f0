// The permission catalogue from config/permissions/*.json. Each file declares one module:
//
//   {"module": "window", "commands": ["close", ...],
//    "default": {"permissions": ["allow-title", "app:default", ...]},
//    "permissions": [{"identifier": "allow-close",
//                     "commands": {"allow": ["close"], "deny": []}}, ...]}
//
// Identifiers inside a module file are relative to it ("allow-close" is
// "window:allow-close"); an entry of a set that has a colon names another module's
// permission or set. "module": null is the program's own module: bare identifiers and
// bare command names.
#include <algorithm>
#include <set>

#include "corvane/permissions/declared_data.h"
#include "declared_json.h"

namespace corvane::permissions {
namespace {

// An identifier that already has a colon passes through unchanged, and so does one from the
// program's own module. In module `window`, "allow-close" becomes "window:allow-close" while
// "app:default" stays as it is.
std::string qualified(const std::optional<std::string>& module, std::string_view id) {
  if (!module || id.find(':') != std::string_view::npos) return std::string(id);
  return *module + ":" + std::string(id);
}

// A colon separates module from identifier in full identifiers, and a bar separates module from
// command in command keys, so neither may occur inside a name. Empty is refused because the empty
// string stands for the program's own module in command_key and in the set of seen modules.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name.find_first_of(":|") == std::string_view::npos;
}

// Adds one module file to `catalogue`, while `modules` carries the names seen so far from file to
// file. An error can leave the catalogue partly filled; the caller then returns the error and
// drops it.
Status read_module(const DeclaredFile& file, PermissionCatalogue& catalogue,
                   std::set<std::string>& modules) {
  auto json = parse_declared_object(file);
  if (!json) return json.error();
  const std::string where(file.name);

  auto module_it = json->find("module");
  // The key has to be present even for the program's own module: a forgotten `module` is an error
  // and does not count as null.
  if (module_it == json->end() || !(module_it->is_null() || module_it->is_string())) {
    return make_error(where + ": `module` must be a module name, or null for the program's own");
  }
  std::optional<std::string> module;
  if (module_it->is_string()) module = module_it->get<std::string>();
  if (module && !is_plain_name(*module)) {
    return make_error(where + ": module name `" + *module + "` is empty or has ':' or '|'");
  }
  // The program's own module is recorded as "", which cannot clash with a named module because
  // empty names were refused above. A second file with null is therefore caught as a duplicate
  // too.
  if (!modules.insert(module.value_or("")).second) {
    return make_error(where + ": module `" + module.value_or("(program)") + "` declared twice");
  }

  auto commands = string_list(*json, "commands", where, true);
  if (!commands) return commands.error();
  for (const std::string& command : *commands) {
    catalogue.commands.push_back(command_key(module.value_or(""), command));
  }
  // Looks up bare names in this file's own list, so a permission cannot refer to a command of
  // another module.
  auto is_command = [&](const std::string& name) {
    return std::find(commands->begin(), commands->end(), name) != commands->end();
  };

  auto permissions = json->find("permissions");
  if (permissions == json->end() || !permissions->is_array()) {
    return make_error(where + ": `permissions` must be a list");
  }
  for (const auto& entry : *permissions) {
    if (!entry.is_object()) return make_error(where + ": a permission must be an object");
    auto id = optional_string(entry, "identifier", where, true);
    if (!id) return id.error();
    // The outer dereference opens the Result, the inner one the optional, which holds a value here
    // because the key was read as required.
    const std::string& identifier = **id;
    if (!is_plain_name(identifier)) {
      return make_error(where + ": permission identifier `" + identifier + "` is not plain");
    }
    const std::string full_id = qualified(module, identifier);
    const std::string entry_where = where + ": permission `" + identifier + "`";
    auto commands_it = entry.find("commands");
    if (commands_it == entry.end() || !commands_it->is_object()) {
      return make_error(entry_where + ": `commands` must be an object");
    }
    Permission permission;
    // Both lists are read by the same steps, with `target` pointing into `permission`. Either key
    // may be absent, so `"commands": {}` gives a permission that allows and denies nothing.
    for (auto [key, target] :
         {std::pair{"allow", &permission.allow}, std::pair{"deny", &permission.deny}}) {
      auto names = string_list(*commands_it, key, entry_where, false);
      if (!names) return names.error();
      for (const std::string& name : *names) {
        if (!is_command(name)) {
          return make_error(entry_where + ": `" + name + "` is not a command of the module");
        }
        target->push_back(command_key(module.value_or(""), name));
      }
    }
    // emplace leaves an existing entry alone and reports false. Module names are unique and
    // identifiers have no colon, so a clash can only come from within this file.
    if (!catalogue.permissions.emplace(full_id, std::move(permission)).second) {
      return make_error(where + ": permission `" + identifier + "` declared twice");
    }
  }

  if (auto set = json->find("default"); set != json->end()) {
    if (!module) return make_error(where + ": the program's own module has no default set");
    if (!set->is_object()) return make_error(where + ": `default` must be an object");
    auto members = string_list(*set, "permissions", where + ": default set", true);
    if (!members) return members.error();
    std::vector<std::string> full;
    // Members are qualified but not looked up yet, since they may belong to a file that has not
    // been read.
    for (const std::string& member : *members) full.push_back(qualified(module, member));
    const std::string set_id = *module + ":default";
    // A permission with the identifier "default" would get the same full name as the set, and
    // expansion looks at permissions first, so it would hide the set. The test relies on the
    // permissions having been read above.
    if (catalogue.permissions.contains(set_id)) {
      return make_error(where + ": `default` is both a permission and the default set");
    }
    catalogue.sets.emplace(set_id, std::move(full));
  }
  return {};
}

}  // namespace

// Table lookups compare this text exactly with what the page sends, so a change of format here
// must match the page side. Module "window" with command "close" gives "plugin:window|close".
std::string command_key(std::string_view module, std::string_view command) {
  if (module.empty()) return std::string(command);
  return "plugin:" + std::string(module) + "|" + std::string(command);
}

// Stops at the first error. An empty file list gives an empty catalogue, not an error.
Result<PermissionCatalogue> read_permission_catalogue(const std::vector<DeclaredFile>& files) {
  PermissionCatalogue catalogue;
  std::set<std::string> modules;
  for (const DeclaredFile& file : files) {
    if (Status read = read_module(file, catalogue, modules); !read) return read.error();
  }
  // Sets may name permissions of modules declared in later files, so check them last.
  for (const auto& [set, members] : catalogue.sets) {
    // Checks existence only: sets that contain each other pass here and are refused when a
    // capability that names one of them is resolved.
    for (const std::string& member : members) {
      if (!catalogue.permissions.contains(member) && !catalogue.sets.contains(member)) {
        return make_error("permission set `" + set + "` names `" + member +
                          "`, which is not in the permission catalogue");
      }
    }
  }
  return catalogue;
}

}  // namespace corvane::permissions
