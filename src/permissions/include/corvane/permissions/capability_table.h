// The capability table and the permission check of page calls.
//
// Every command call of a page goes through check() before it runs, the program's own
// commands ("get_device_battery") and the window shell's module commands
// ("plugin:window|start_dragging") alike. The table is resolved once at start-up from the
// declared capabilities (see declared_data.h) and only read afterwards, so any thread may
// check against it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/permissions/glob_pattern.h"
#include "corvane/permissions/remote_url_pattern.h"
#include "corvane/url/url.h"

namespace corvane::permissions {

// Where the calling page is: on the program origin, or anywhere else with its full URL
// (the web view's current document URL at the time of the call).
struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};
struct RemoteOrigin {
  url::Url url;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// Local when the page is on the program origin (same scheme, same host), else remote.
Origin origin_of_page(const url::Url& page);

// One grant of a command: which pages (origin rule) in which windows or web views.
struct CommandGrant {
  // Empty: the local origin. Set: remote pages whose URL matches the pattern.
  std::optional<RemoteUrlPattern> remote;
  std::vector<GlobPattern> window_labels;
  std::vector<GlobPattern> webview_labels;
  // The capability the grant comes from, for diagnostics.
  std::string capability;

  bool is_local() const { return !remote.has_value(); }
  bool matches_origin(const Origin& origin) const;
};

// Grants keyed by the command identifier exactly as the page sends it. Command scopes
// are not supported: no declared permission has one.
struct CapabilityTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
};

// The permission check: whether `command` may be called. It may not when a denial's
// origin rule matches, when there is no grant for the command, or when no grant has both
// an origin rule that matches and a window-label or web-view-label pattern that does.
bool check(const CapabilityTable& table, std::string_view command, std::string_view window_label,
           std::string_view webview_label, const Origin& origin);

// The same for a page known by its URL text (as the web view reports it). A URL that does
// not parse is not allowed anything.
bool check_page_call(const CapabilityTable& table, std::string_view command,
                     std::string_view window_label, std::string_view webview_label,
                     std::string_view page_url);

}  // namespace corvane::permissions
