// The URLs handed to the program to open, cut at NUL bytes, in the JSON report the
// deep-link service makes of them. Property: the report gives an event exactly when it
// holds at least one URL and every URL parses, and the event carries the first one.
#include <nlohmann/json.hpp>

#include "corvane/main/deep_link_handler.h"
#include "corvane/url/url.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  std::vector<std::string> urls;
  if (!text.empty()) {
    for (std::string_view field : fuzz::fields(text, '\0', 16)) urls.emplace_back(field);
  }
  const std::string report = nlohmann::json(urls).dump(-1, ' ', /*ensure_ascii=*/false,
                                                       nlohmann::json::error_handler_t::replace);
  const std::optional<std::string> script = main::deep_link_script(report);

  bool all_parse = !urls.empty();
  std::string first;
  for (const std::string& url : urls) {
    auto parsed = url::parse(
        nlohmann::json::parse(
            nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            .get<std::string>());
    if (!parsed) {
      all_parse = false;
      break;
    }
    if (first.empty()) first = parsed->href();
  }
  fuzz::check(script.has_value() == all_parse, "deep_link.event_when_all_parse",
              fuzz::escaped(report));
  if (script) {
    const std::string literal = nlohmann::json(first).dump(-1, ' ', true);
    fuzz::check(script->find(literal) != std::string::npos, "deep_link.first_url",
                fuzz::escaped(report) + " -> " + fuzz::escaped(*script));
  }
  // Free-standing reports, as another program on the bus could send them.
  (void)main::deep_link_script(text);
  return 0;
}
