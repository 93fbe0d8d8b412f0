// RFC 3339 section 5.6 date-time: full-date "T" full-time, e.g. "2024-05-01T12:30:00Z" or
// "2024-05-01T12:30:00.5+02:00". A calendar date alone is not a date-time.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvane/result.h"

namespace corvane::updater {

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // up to 60 for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
};

// Fails with a short description of the fault ("premature end of input", ...).
Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace corvane::updater
