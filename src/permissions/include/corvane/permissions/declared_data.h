// The declared permission data and its resolution into the capability table.
//
// The configuration folder declares, as JSON:
//   config/permissions/*.json   the permission catalogue: per module, its commands, an
//                               allow-X and a deny-X permission per command, and a default
//                               set; the program's own module ("module": null) has only
//                               its three allow permissions.
//   config/capabilities/*.json  the capabilities: which windows, which pages (local, remote
//                               URL patterns) and which permissions.
// The build embeds both with the application configuration (the flavour's service domain
// filled into the capability's URL patterns), and start-up resolves them here. A declaration that
// does not resolve (a pattern that does not parse, an unknown permission) is an error that ends
// start-up.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/permissions/capability_table.h"
#include "corvane/result.h"

namespace corvane::permissions {

// The declared files as the configuration carries them (AppConfig::capabilities).
using config::DeclaredCapabilityData;
using config::DeclaredFile;

// One permission of the catalogue, by its full identifier: "window:allow-close" for a
// module's, bare "allow-get-device-battery" for the program's own. Commands are keyed as
// the page sends them: "plugin:window|close", "get_device_battery".
struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// The permission catalogue: what exists. It grants nothing by itself.
struct PermissionCatalogue {
  std::map<std::string, Permission, std::less<>> permissions;
  // Named sets ("window:default", "core:default") of full permission or set identifiers.
  std::map<std::string, std::vector<std::string>, std::less<>> sets;
  // Every command of every module, keyed as the page sends it.
  std::vector<std::string> commands;
};

// The page's identifier of a module command: "plugin:<module>|<command>"; for the
// program's own commands (no module) the bare command name.
std::string command_key(std::string_view module, std::string_view command);

Result<PermissionCatalogue> read_permission_catalogue(const std::vector<DeclaredFile>& files);

// The capability table granted by `data`'s capabilities. For each capability, in file
// order, and each permission it names (sets expanded), every allowed command gets the
// capability's grants in this order: the local origin (when "local" is true), then one
// remote grant per URL pattern, each with the capability's window and web-view label
// patterns; denied commands go to the table of denials the same way.
Result<CapabilityTable> resolve_capabilities(const DeclaredCapabilityData& data);

}  // namespace corvane::permissions
