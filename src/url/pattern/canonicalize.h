// Canonicalization of URL pattern components through the URL parser: the fixed text of a
// pattern and the components of an input are both brought into the form a parsed URL has
// ("café" becomes "caf%C3%A9" in a path, "xn--caf-dma.com" in a host), so that they
// compare as URLs do. An Error means no URL can have that text in that component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::url::pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
// Without a protocol (or with an empty one) the host is read as a special URL's host.
Result<std::string> canonicalize_hostname(std::string_view value,
                                          std::optional<std::string_view> protocol = {});
// For hostname patterns that start with "[": hex digits, ":", "[" and "]", lower-cased.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// With a protocol, that protocol's default port becomes "".
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol = {});
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace corvane::url::pattern
