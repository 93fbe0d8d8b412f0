// A remote URL pattern of a capability: a URL Pattern (URL Pattern Standard) built from a
// constructor text such as "https://example.com/*", with one adjustment. When the text
// gives no query or an empty one, any query matches; the same for the fragment; and when
// it gives no path, an empty path or "/", any path matches. So "https://example.com"
// admits every page of that origin, while a port is still matched as written (none
// written: only the scheme's default port).
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"
#include "corvane/url/pattern.h"
#include "corvane/url/url.h"

namespace corvane::permissions {

class RemoteUrlPattern {
 public:
  // Fails when the text is not a valid constructor string.
  static Result<RemoteUrlPattern> create(std::string_view constructor_text);

  bool matches(const url::Url& page) const;
  // The constructor text as declared.
  const std::string& text() const { return text_; }

 private:
  RemoteUrlPattern(std::string text, url::UrlPattern pattern)
      : text_(std::move(text)), pattern_(std::move(pattern)) {}
  std::string text_;
  url::UrlPattern pattern_;  // the adjusted pattern
};

}  // namespace corvane::permissions
