// The special schemes of the URL Standard and their default ports.
#include "parser/schemes.h"

#include "corvane/url/url.h"

namespace corvane::url {

bool is_special_scheme(std::string_view scheme) {
  return detail::find_special_scheme(scheme) != nullptr;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const detail::SpecialScheme* special = detail::find_special_scheme(scheme);
  return special != nullptr ? special->default_port : std::nullopt;
}

}  // namespace corvane::url
