// The desktop entry the program writes, from its name, comment and executable's path (cut
// at NUL bytes). Properties: GLib's key-file parser reads the entry, with the name and the
// comment as given (without control characters), and its shell-style reading of the Exec
// line gives the executable's path back, then the URL's field code.
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/desktop_registration/desktop_registration.h"
#include "corvane/utf8.h"
#include "fuzz_check.h"

using namespace corvane;
namespace dr = corvane::desktop_registration;

namespace {

constexpr const char* kGroup = "Desktop Entry";

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

std::optional<std::string> string_value(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, kGroup, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string out = value;
  g_free(value);
  return out;
}

// The Exec line's arguments, as a launcher splits it, each "%%" read as "%".
std::optional<std::vector<std::string>> exec_arguments(const std::string& exec) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> out;
  for (gchar** arg = argv; *arg != nullptr; ++arg) {
    std::string text;
    for (const char* c = *arg; *c != '\0'; ++c) {
      text += *c;
      if (c[0] == '%' && c[1] == '%') ++c;
    }
    out.push_back(std::move(text));
  }
  g_strfreev(argv);
  return out;
}

// A name or comment as the entry keeps it: without the control characters a desktop
// entry's strings may not hold (line breaks and tabs are escaped, not dropped).
std::string without_controls(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7f) continue;
    kept += c;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> fields = fuzz::fields(fuzz::as_text(data, size), '\0', 3);
  if (fields.size() != 3) return 0;
  const dr::DesktopRegistration registration{"app.corvane.desktop",
                                             std::string(fields[0]),
                                             std::string(fields[2]),
                                             {"corvane", "corvane-dev"},
                                             {},
                                             std::string(fields[1]),
                                             dr::program_categories()};
  // Names and comments come from the configuration, which is UTF-8; the executable's path
  // is absolute and holds no NUL, and registration refuses one that is not UTF-8 (which no
  // key-file reader takes) before any entry is written.
  if (!is_valid_utf8(registration.name) || !is_valid_utf8(registration.comment) ||
      !is_valid_utf8(registration.executable) || !registration.executable.starts_with('/') ||
      registration.executable.find('\0') != std::string::npos) {
    return 0;
  }
  const std::string text = dr::desktop_entry_text(registration);
  const std::string input = fuzz::escaped(text);

  const KeyFile file(g_key_file_new(), &g_key_file_free);
  const bool loaded =
      g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
  fuzz::check(loaded, "desktop_entry.glib_reads", input);
  if (!loaded) return 0;
  fuzz::check(string_value(file.get(), "Name") == without_controls(registration.name),
              "desktop_entry.name", input);
  if (!registration.comment.empty()) {
    fuzz::check(string_value(file.get(), "Comment") == without_controls(registration.comment),
                "desktop_entry.comment", input);
  }
  const std::optional<std::string> exec = string_value(file.get(), "Exec");
  fuzz::check(exec.has_value(), "desktop_entry.exec_readable", input);
  if (!exec) return 0;
  const auto arguments = exec_arguments(*exec);
  const std::vector<std::string> expected{registration.executable, "%u"};
  fuzz::check(arguments == expected, "desktop_entry.exec_arguments",
              input + " -> " + fuzz::escaped(*exec));
  return 0;
}
