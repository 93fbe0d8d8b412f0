// RFC 3339 date-times. Property: every field read lies in its range, the day exists in
// its month, and a second reader (GLib's ISO 8601 parser) reads the same instant.
#include <glib.h>

#include <memory>

#include "fuzz_check.h"
#include "rfc3339.h"

using namespace corvane;

namespace {

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::size_t fraction_digits(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::size_t end = text.find_first_not_of("0123456789", dot + 1);
  return (end == std::string_view::npos ? text.size() : end) - dot - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = updater::parse_rfc3339(text);
  if (!parsed) return 0;
  const updater::DateTime& t = *parsed;
  const std::string input = fuzz::escaped(text);
  fuzz::check(t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12, "rfc3339.range",
              input);
  fuzz::check(
      t.month < 1 || t.month > 12 || (t.day >= 1 && t.day <= days_in_month(t.year, t.month)),
      "rfc3339.range", input);
  fuzz::check(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                  t.second <= 60 && t.nanosecond < 1'000'000'000u,
              "rfc3339.range", input);
  fuzz::check(t.offset_minutes > -24 * 60 && t.offset_minutes < 24 * 60, "rfc3339.range", input);

  // GLib has no leap second and no year 0, reads no more than nanoseconds, and reads "T"
  // and "Z" in upper case only, where RFC 3339 allows either; its reading of everything
  // else must agree.
  if (t.second == 60 || t.year == 0 || fraction_digits(text) > 9) return 0;
  std::string owned(text);
  for (char& c : owned) c = g_ascii_toupper(c);
  const std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> glib(
      g_date_time_new_from_iso8601(owned.c_str(), nullptr), &g_date_time_unref);
  fuzz::check(glib != nullptr, "rfc3339.glib_agrees", input + " is refused by GLib");
  if (glib == nullptr) return 0;
  fuzz::check(g_date_time_get_year(glib.get()) == t.year &&
                  g_date_time_get_month(glib.get()) == t.month &&
                  g_date_time_get_day_of_month(glib.get()) == t.day &&
                  g_date_time_get_hour(glib.get()) == t.hour &&
                  g_date_time_get_minute(glib.get()) == t.minute &&
                  g_date_time_get_second(glib.get()) == t.second &&
                  g_date_time_get_utc_offset(glib.get()) ==
                      static_cast<GTimeSpan>(t.offset_minutes) * 60 * G_TIME_SPAN_SECOND,
              "rfc3339.glib_agrees", input);
  return 0;
}
