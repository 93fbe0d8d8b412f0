// The URL parser. An input with a NUL byte is a base URL, the NUL, then the text parsed
// against it. Properties: the serialised URL parses back to itself; the parser's two
// outputs (the record and the one-buffer Url) agree; can_parse agrees with parse.
#include "corvane/url/url.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::fields(fuzz::as_text(data, size), '\0', 2);
  const std::string_view input = parts.back();
  std::optional<url::Url> base;
  if (parts.size() == 2) {
    auto parsed_base = url::parse(parts[0]);
    if (!parsed_base) return 0;
    base = std::move(*parsed_base);
  }
  const url::Url* base_ptr = base ? &*base : nullptr;

  const auto parsed = url::parse(input, base_ptr);
  fuzz::check(url::can_parse(input, base_ptr) == parsed.ok(), "url.can_parse",
              fuzz::escaped(input));
  std::optional<url::UrlRecord> base_record;
  if (base) base_record = base->record();
  const auto record = url::basic_parse(input, base_record ? &*base_record : nullptr);
  fuzz::check(record.ok() == parsed.ok(), "url.outputs_agree", fuzz::escaped(input));
  if (!parsed) return 0;

  const std::string& href = parsed->href();
  fuzz::check(record->serialize() == href, "url.outputs_agree",
              fuzz::escaped(input) + " -> " + fuzz::escaped(record->serialize()) + " / " +
                  fuzz::escaped(href));
  fuzz::check(url::Url::from_record(parsed->record()).href() == href, "url.record_round_trip",
              fuzz::escaped(href));
  const auto again = url::parse(href);
  fuzz::check(again.ok() && again->href() == href, "url.reparse",
              fuzz::escaped(input) + " -> " + fuzz::escaped(href));
  // The accessors read inside the one buffer; ASan watches their offsets.
  (void)parsed->origin();
  (void)parsed->host();
  (void)parsed->search();
  (void)parsed->hash();
  return 0;
}
