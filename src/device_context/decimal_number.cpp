#include "decimal_number.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace corvane::device_context {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

size_t skip_digits(std::string_view text, size_t i) {
  while (i < text.size() && is_digit(text[i])) ++i;
  return i;
}

bool has_decimal_form(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t integer_end = skip_digits(text, i);
  bool digits = integer_end > i;
  i = integer_end;
  if (i < text.size() && text[i] == '.') {
    size_t fraction_end = skip_digits(text, i + 1);
    digits = digits || fraction_end > i + 1;
    i = fraction_end;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_end = skip_digits(text, i);
    if (exponent_end == i) return false;
    i = exponent_end;
  }
  return i == text.size();
}

// The "C" locale, made once: the program's GTK start-up switches the process to the
// user's locale, whose decimal separator may not be a point.
locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::optional<double> read_decimal_number(std::string_view text) {
  if (!has_decimal_form(text)) return std::nullopt;
  locale_t locale = c_locale();
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  std::string copy(text);  // strtod needs a terminated string
  char* end = nullptr;
  // strtod_l rounds correctly and, out of range, gives infinity or (nearly) zero, which
  // is the value the callers want to judge; the form was checked above.
  double value = ::strtod_l(copy.c_str(), &end, locale);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace corvane::device_context
