// Reading the percentage of the battery line as a decimal floating-point number.
#pragma once

#include <optional>
#include <string_view>

namespace corvane::device_context {

// Reads `text` as a decimal floating-point number: an optional sign, then digits with an
// optional fraction (at least one digit on either side of the point) and an optional
// exponent. Nothing else is accepted: no spaces, no hexadecimal, no "inf" or "nan".
// The value is correctly rounded; beyond the range of a double it is infinite, and below
// it zero. The result does not depend on the process's locale.
std::optional<double> read_decimal_number(std::string_view text);

}  // namespace corvane::device_context
