// The standard's "process a URLPatternInit": fills in components from the base URL,
// resolves a relative pathname against it, strips the ":", "?" and "#" that belong to
// the URL syntax rather than to a component, and, for inputs, canonicalizes every
// component.
#pragma once

#include "corvane/result.h"
#include "corvane/url/pattern.h"

namespace corvane::url::pattern {

// pattern: components are pattern text; what the base URL gives is escaped so it matches
// itself. url: components are values to match; absent ones become "", all are
// canonicalized (an Error when one cannot be).
enum class InitType { pattern, url };

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type);

}  // namespace corvane::url::pattern
