// The Content-Security-Policy header for pages served from the program origin: the
// configured page policy, with the page's inline scripts allowed by their hashes so that
// the policy needs no 'unsafe-inline' for scripts.
#include <string>
#include <utility>
#include <vector>

#include "corvane/config/assets.h"

namespace corvane::config {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The policy's directives in order, one per name (the first one written wins, as a
// browser reading the policy would keep it).
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const std::size_t semicolon = policy.find(';');
    const std::string_view piece = trim(policy.substr(0, semicolon));
    policy =
        semicolon == std::string_view::npos ? std::string_view{} : policy.substr(semicolon + 1);
    if (piece.empty()) continue;
    Directive directive;
    std::size_t start = 0;
    while (start <= piece.size()) {
      const std::size_t space = piece.find(' ', start);
      const std::size_t end = space == std::string_view::npos ? piece.size() : space;
      if (end > start) {
        std::string word(piece.substr(start, end - start));
        if (directive.name.empty()) {
          directive.name = std::move(word);
        } else {
          directive.sources.push_back(std::move(word));
        }
      }
      start = end + 1;
    }
    bool seen = false;
    for (const auto& existing : directives) seen = seen || existing.name == directive.name;
    if (!seen) directives.push_back(std::move(directive));
  }
  return directives;
}

void add_hashes(std::vector<Directive>& directives, const std::string& name,
                const std::vector<std::string>& hashes) {
  if (hashes.empty()) return;
  Directive* directive = nullptr;
  for (auto& existing : directives) {
    if (existing.name == name) directive = &existing;
  }
  if (directive == nullptr) directive = &directives.emplace_back(Directive{name, {}});
  bool has_self = false;
  for (const auto& source : directive->sources) has_self = has_self || source == "'self'";
  if (!has_self) directive->sources.push_back("'self'");
  directive->sources.insert(directive->sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::optional<std::string> content_security_policy_header(std::string_view policy,
                                                          const EmbeddedAsset& asset) {
  if (!asset.key.ends_with(".html")) return std::nullopt;
  std::vector<Directive> directives = parse_policy(policy);
  add_hashes(directives, "script-src", asset.script_hashes);
  // The embedded assets carry no style hashes; style-src stays as configured.

  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) header += " " + source;
  }
  return header;
}

}  // namespace corvane::config
