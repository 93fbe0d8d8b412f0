// The URL Pattern: a constructor string, then after a NUL byte a URL to match. Property:
// the normalised components make the same pattern again (normalising is idempotent).
#include "corvane/url/pattern.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

url::UrlPatternInit components(const url::UrlPattern& pattern) {
  return {pattern.protocol(), pattern.username(), pattern.password(), pattern.hostname(),
          pattern.port(),     pattern.pathname(), pattern.search(),   pattern.hash()};
}

// The components as an init's values: processing an init takes one leading "?" off the
// search and one "#" off the hash, so a component that starts with one keeps it escaped.
url::UrlPatternInit as_init(url::UrlPatternInit init) {
  if (init.search && init.search->starts_with('?')) init.search = "\\" + *init.search;
  if (init.hash && init.hash->starts_with('#')) init.hash = "\\" + *init.hash;
  return init;
}

std::string described(const url::UrlPatternInit& init) {
  std::string out;
  for (const auto* part : {&init.protocol, &init.username, &init.password, &init.hostname,
                           &init.port, &init.pathname, &init.search, &init.hash}) {
    out += "[" + fuzz::escaped(part->value_or("")) + "]";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::fields(fuzz::as_text(data, size), '\0', 2);
  const bool ignore_case = !parts[0].empty() && parts[0].front() == 'I';
  auto pattern = url::UrlPattern::create(parts[0], std::nullopt, {ignore_case});
  if (!pattern) return 0;

  const url::UrlPatternInit first = components(*pattern);
  auto again = url::UrlPattern::create(as_init(first), {ignore_case});
  fuzz::check(again.ok(), "url_pattern.normalised_again",
              fuzz::escaped(parts[0]) + " -> " + described(first) + " is refused");
  if (again) {
    const url::UrlPatternInit second = components(*again);
    fuzz::check(second == first, "url_pattern.normalised_again",
                fuzz::escaped(parts[0]) + " -> " + described(first) + " -> " + described(second));
  }

  if (parts.size() == 2) {
    auto matched = pattern->test(parts[1]);
    auto executed = pattern->exec(parts[1]);
    fuzz::check(matched.ok() == executed.ok() && (!matched || *matched == executed->has_value()),
                "url_pattern.test_agrees_with_exec", fuzz::escaped(parts[1]));
  }
  return 0;
}
