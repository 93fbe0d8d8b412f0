/*
 * Parses a date-time in one pass and checks the calendar at the end. parse_rfc3339 moves a Reader,
 * a cursor over the text, through the fields in grammar order and returns at the first step that
 * fails. The offset's range is tested as it is read, but the date and time ranges only once the
 * whole text fits the grammar. The offset is stored beside the local time, not applied to it.
 */
#include "rfc3339.h"

namespace corvane::updater {
namespace {

// Reads the grammar of RFC 3339 section 5.6 from left to right.
class Reader {
 public:
  // Keeps a view, so the text must outlive the Reader.
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  // Exactly `count` digits.
  Status digits(int count, int& out) {
    // "07" gives 0, then 7. On failure out holds the value of the digits read so far.
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end()) return premature();
      char c = text_[pos_];
      if (c < '0' || c > '9') return invalid();
      out = out * 10 + (c - '0');
      ++pos_;
    }
    return {};
  }

  // One of `chars`, which is put in `out`.
  Status one_of(std::string_view chars, char& out) {
    if (at_end()) return premature();
    if (chars.find(text_[pos_]) == std::string_view::npos) return invalid();
    out = text_[pos_++];
    return {};
  }

  bool peek(char c) const { return !at_end() && text_[pos_] == c; }
  // Neither skip nor next tests for the end; call them only after a peek has succeeded.
  void skip() { ++pos_; }
  bool peek_digit() const { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  char next() { return text_[pos_++]; }

  static Error premature() { return make_error("premature end of input"); }
  static Error invalid() { return make_error("input contains invalid characters"); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

Error out_of_range() {
  return make_error("input is out of range");
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime t;
  char sep = 0;
  // full-date = date-fullyear "-" date-month "-" date-mday
  if (auto s = r.digits(4, t.year); !s) return s.error();
  if (auto s = r.one_of("-", sep); !s) return s.error();
  if (auto s = r.digits(2, t.month); !s) return s.error();
  if (auto s = r.one_of("-", sep); !s) return s.error();
  if (auto s = r.digits(2, t.day); !s) return s.error();
  // The date-time separator; RFC 3339 allows the lower-case letter as well.
  if (auto s = r.one_of("Tt", sep); !s) return s.error();
  // partial-time = time-hour ":" time-minute ":" time-second [time-secfrac]
  if (auto s = r.digits(2, t.hour); !s) return s.error();
  if (auto s = r.one_of(":", sep); !s) return s.error();
  if (auto s = r.digits(2, t.minute); !s) return s.error();
  if (auto s = r.one_of(":", sep); !s) return s.error();
  if (auto s = r.digits(2, t.second); !s) return s.error();
  if (r.peek('.')) {
    r.skip();
    // A point needs a digit after it: text that ends there is premature, and "00.Z" is invalid.
    if (!r.peek_digit()) return r.at_end() ? Reader::premature() : Reader::invalid();
    // The first digit's weight in nanoseconds. ".25" adds 2 * 100000000 and 5 * 10000000, giving
    // 250000000; after the ninth digit the scale is 0.
    std::uint32_t scale = 100000000;
    while (r.peek_digit()) {
      auto digit = static_cast<std::uint32_t>(r.next() - '0');
      t.nanosecond += digit * scale;  // digits beyond nanoseconds are read and dropped
      scale /= 10;
    }
  }
  // time-offset = "Z" / time-numoffset
  char zone = 0;
  if (auto s = r.one_of("Zz+-", zone); !s) return s.error();
  if (zone == '+' || zone == '-') {
    int hours = 0, minutes = 0;
    if (auto s = r.digits(2, hours); !s) return s.error();
    if (auto s = r.one_of(":", sep); !s) return s.error();
    if (auto s = r.digits(2, minutes); !s) return s.error();
    if (hours > 23 || minutes > 59) return out_of_range();
    // "-05:30" gives -(5 * 60 + 30) = -330; "-00:00" gives 0, the same as "Z".
    t.offset_minutes = (zone == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  if (!r.at_end()) return make_error("trailing input");

  // The month is tested first so that || stops before days_in_month gets a month outside its
  // table. Second 60 is accepted in any minute.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 60) {
    return out_of_range();
  }
  return t;
}

}  // namespace corvane::updater
