#include "corvane/permissions/remote_url_pattern.h"

namespace corvane::permissions {

Result<RemoteUrlPattern> RemoteUrlPattern::create(std::string_view constructor_text) {
  auto declared = url::UrlPattern::create(constructor_text);
  if (!declared) return declared.error();

  // Rebuild the pattern from its normalized components, widening the ones that the text
  // left open. A component the text did not give is already "*"; an empty query or
  // fragment, and an empty or "/" path, become "*" too.
  url::UrlPatternInit init{declared->protocol(), declared->username(), declared->password(),
                           declared->hostname(), declared->port(),     declared->pathname(),
                           declared->search(),   declared->hash(),     std::nullopt};
  bool widened = false;
  auto widen = [&widened](std::optional<std::string>& component, bool open) {
    if (!open) return;
    component = "*";
    widened = true;
  };
  widen(init.search, init.search->empty());
  widen(init.hash, init.hash->empty());
  widen(init.pathname, init.pathname->empty() || *init.pathname == "/");
  if (!widened) return RemoteUrlPattern(std::string(constructor_text), std::move(*declared));

  auto adjusted = url::UrlPattern::create(init);
  if (!adjusted) return adjusted.error();
  return RemoteUrlPattern(std::string(constructor_text), std::move(*adjusted));
}

bool RemoteUrlPattern::matches(const url::Url& page) const {
  return pattern_.test(page);
}

}  // namespace corvane::permissions
