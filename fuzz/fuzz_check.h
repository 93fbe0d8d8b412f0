// What the fuzz targets share: the check of a property and the cutting of one input into
// the several texts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// Checks one property of the code under test. A property that does not hold prints the
// input's evidence and aborts, so that libFuzzer keeps the input as a crash. A property
// named in the environment variable CORVANE_FUZZ_OPEN (names separated by commas) is a
// fault known and not yet mended: its first failure is printed and the run goes on.
void check(bool holds, std::string_view property, std::string_view detail = {});

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each `separator` into at most `count` fields, the last taking the rest.
std::vector<std::string_view> fields(std::string_view data, char separator, std::size_t count);

// `text` with every byte outside printable ASCII written as \xHH, for a failure's report.
std::string escaped(std::string_view text);

}  // namespace corvane::fuzz
