// The editing of mimeapps.list for the program's scheme. Properties: a second edit changes
// nothing; every line but the program's own and those for the type that name nothing
// stays, in order; and GLib's key-file parser reads the edited file with the default the
// user had for the scheme, or with the program's entry where there was none.
#include <glib.h>

#include <cstdint>
#include <memory>

#include "corvane/desktop_registration/desktop_registration.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

constexpr std::string_view kMimeType = "x-scheme-handler/corvane";
constexpr std::string_view kDesktopId = "app.corvane.desktop.desktop";

struct GlibReading {
  bool loaded = false;
  std::string first_default;  // the first entry named for the type, or empty
};

GlibReading glib_reading(std::string_view text) {
  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                   &g_key_file_free);
  GlibReading reading;
  reading.loaded =
      g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
  if (!reading.loaded) return reading;
  // The value as the file holds it, read the way GLib reads a list but without its
  // UTF-8 check: a name that is not UTF-8 is still the user's choice.
  gchar* value = g_key_file_get_value(file.get(), "Default Applications",
                                      std::string(kMimeType).c_str(), nullptr);
  if (value == nullptr) return reading;
  for (std::string_view entry : fuzz::fields(value, ';', SIZE_MAX)) {
    const std::size_t first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    entry.remove_prefix(first);
    reading.first_default = std::string(entry.substr(0, entry.find_last_not_of(" \t") + 1));
    break;
  }
  g_free(value);
  return reading;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Without the white space GLib's key-file reader passes over (a form feed is some, a
// vertical tab is not).
std::string_view trimmed(std::string_view text) {
  constexpr const char* kSpace = " \t\r\f";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The lines an edit may add or fill in: empty lines, the group's header, the program's own
// line and lines for the type that name nothing (as GLib reads them: a NUL ends the line).
bool editable(std::string_view line) {
  const std::string_view text = trimmed(line);
  if (text.empty() || text == "[Default Applications]") return true;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || trimmed(text.substr(0, equals)) != kMimeType) {
    return false;
  }
  std::string_view value = text.substr(equals + 1);
  value = value.substr(0, value.find('\0'));
  return value == std::string(kDesktopId) + ";" ||
         value.find_first_not_of("; \t") == std::string_view::npos;
}

// Whether every line but those an edit may touch is kept, in order.
bool other_lines_kept(std::string_view before, std::string_view after) {
  std::vector<std::string_view> kept[2];
  for (int i = 0; i < 2; ++i) {
    for (std::string_view line : lines(i == 0 ? before : after)) {
      if (!editable(line)) kept[i].push_back(line);
    }
  }
  return kept[0] == kept[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view before = fuzz::as_text(data, size);
  const std::string after =
      desktop_registration::mimeapps_with_default(before, kMimeType, kDesktopId);
  const std::string input = fuzz::escaped(before) + " -> " + fuzz::escaped(after);
  fuzz::check(desktop_registration::mimeapps_with_default(after, kMimeType, kDesktopId) == after,
              "mimeapps.idempotent", input);
  fuzz::check(other_lines_kept(before, after), "mimeapps.other_lines_kept", input);

  const GlibReading old_reading = glib_reading(before);
  if (!old_reading.loaded) return 0;
  const GlibReading new_reading = glib_reading(after);
  fuzz::check(new_reading.loaded, "mimeapps.glib_reads", input);
  const std::string expected =
      old_reading.first_default.empty() ? std::string(kDesktopId) : old_reading.first_default;
  fuzz::check(new_reading.first_default == expected, "mimeapps.glib_default",
              input + ": GLib reads " + fuzz::escaped(new_reading.first_default));
  return 0;
}
