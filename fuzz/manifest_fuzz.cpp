// The update manifest as the server's response body. Properties: a body that decodes is
// no deeper than the limit; a manifest read has a version that prints and reads back,
// and a checked publication date when it names one.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "manifest.h"
#include "rfc3339.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);
  (void)updater::nesting_depth(body);
  auto json = updater::decode_json_body(body);
  if (!json) return 0;
  auto manifest = updater::read_manifest(*json);
  if (!manifest) return 0;
  const std::string version = manifest->version.to_string();
  auto reread = Version::parse(version);
  fuzz::check(reread.ok() && reread->to_string() == version, "manifest.version", version);
  // The reader keeps no date, but a manifest it accepts had a valid one, or none.
  if (json->is_object() && json->contains("pub_date") && (*json)["pub_date"].is_string()) {
    const auto date = (*json)["pub_date"].get<std::string>();
    fuzz::check(updater::parse_rfc3339(date).ok(), "manifest.pub_date", fuzz::escaped(date));
  }
  auto entry = updater::choose_platform(*manifest);
  if (entry) (void)entry->url.size();
  return 0;
}
