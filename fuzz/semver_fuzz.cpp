// Semantic versions: two texts split at the first line feed. Properties: a version read
// prints as the very text it was read from; the order is antisymmetric, and two versions
// are equal exactly when their texts are.
#include "corvane/semver.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> texts = fuzz::fields(fuzz::as_text(data, size), '\n', 2);
  std::vector<Version> versions;
  for (std::string_view text : texts) {
    auto version = Version::parse(text);
    if (!version) continue;
    fuzz::check(version->to_string() == text, "semver.text_round_trip", fuzz::escaped(text));
    fuzz::check(compare(*version, *version) == 0, "semver.order", fuzz::escaped(text));
    versions.push_back(std::move(*version));
  }
  if (versions.size() == 2) {
    const auto ab = compare(versions[0], versions[1]);
    const auto ba = compare(versions[1], versions[0]);
    fuzz::check((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "semver.order",
                fuzz::escaped(texts[0]) + " / " + fuzz::escaped(texts[1]));
    fuzz::check((ab == 0) == (versions[0].to_string() == versions[1].to_string()), "semver.order",
                fuzz::escaped(texts[0]) + " / " + fuzz::escaped(texts[1]));
  }
  return 0;
}
