/*
 * Decides whether a failed property ends the process or is only reported, and holds the text
 * helpers for both sides of that. A failure is looked up in the environment's list, which is cut
 * by the same splitter the targets use on their input. Details are printed as they come, so
 * callers escape raw bytes first.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace corvane::fuzz {
namespace {

bool is_open(std::string_view property) {
  const char* open = std::getenv("CORVANE_FUZZ_OPEN");
  if (open == nullptr) return false;
  for (std::string_view name : fields(open, ',', SIZE_MAX)) {
    if (name == property) return true;
  }
  return false;
}

}  // namespace

void check(bool holds, std::string_view property, std::string_view detail) {
  if (holds) return;
  if (is_open(property)) {
    // Lives as long as the process, so later failures of the same open property return silently.
    static std::set<std::string, std::less<>> reported;
    if (reported.insert(std::string(property)).second) {
      std::fprintf(stderr, "open finding %.*s: %.*s\n", static_cast<int>(property.size()),
                   property.data(), static_cast<int>(detail.size()), detail.data());
    }
    return;
  }
  std::fprintf(stderr, "property %.*s does not hold: %.*s\n", static_cast<int>(property.size()),
               property.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::vector<std::string_view> fields(std::string_view data, char separator, std::size_t count) {
  std::vector<std::string_view> out;
  // One place stays free for the rest: "a,b,c" with count 2 gives "a" and "b,c". Empty data still
  // gives one empty field.
  while (out.size() + 1 < count) {
    const std::size_t end = data.find(separator);
    if (end == std::string_view::npos) break;
    out.push_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  out.push_back(data);
  return out;
}

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : text) {
    // A signed char above 0x7F would make the shift below a negative index.
    const auto c = static_cast<unsigned char>(byte);
    // The backslash is escaped too, as \x5C, so literal "\x41" in the input cannot pass for an
    // escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += byte;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace corvane::fuzz

// Undefined behaviour ends a run as a crash unless UBSAN_OPTIONS says otherwise.
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}
