/*
 * Decides whether a page may call a command. The page's URL text is parsed and classed as local or
 * remote, then the command's denials are tried before its grants. Whatever matches no grant is
 * refused.
 */
#include "corvane/permissions/capability_table.h"
#include "corvane/program_origin/program_origin.h"

namespace corvane::permissions {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

Origin origin_of_page(const url::Url& page) {
  if (program_origin::is_program_origin(page)) return LocalOrigin{};
  return RemoteOrigin{page};
}

bool CommandGrant::matches_origin(const Origin& origin) const {
  if (const auto* remote_origin = std::get_if<RemoteOrigin>(&origin)) {
    // A grant without a pattern is for local pages, so a remote page fails it here.
    return remote && remote->matches(remote_origin->url);
  }
  return !remote;
}

bool check(const CapabilityTable& table, std::string_view command, std::string_view window_label,
           std::string_view webview_label, const Origin& origin) {
  // Denials come first and match on origin alone, so one declared for a single window blocks the
  // command in every window.
  if (auto denied = table.denied.find(command); denied != table.denied.end()) {
    for (const CommandGrant& grant : denied->second) {
      if (grant.matches_origin(origin)) return false;
    }
  }
  auto allowed = table.allowed.find(command);
  if (allowed == table.allowed.end()) return false;
  for (const CommandGrant& grant : allowed->second) {
    // Either label list suffices, but within the same grant as the origin; an empty list matches
    // nothing.
    if (grant.matches_origin(origin) && (any_matches(grant.webview_labels, webview_label) ||
                                         any_matches(grant.window_labels, window_label))) {
      return true;
    }
  }
  return false;
}

bool check_page_call(const CapabilityTable& table, std::string_view command,
                     std::string_view window_label, std::string_view webview_label,
                     std::string_view page_url) {
  auto page = url::parse(page_url);
  if (!page) return false;
  return check(table, command, window_label, webview_label, origin_of_page(*page));
}

}  // namespace corvane::permissions
