#include "corvane/desktop_registration/desktop_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "corvane/bundle_paths.h"
#include "corvane/os_error.h"
#include "corvane/replace_file.h"
#include "corvane/utf8.h"

namespace corvane::desktop_registration {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultApplications = "Default Applications";
// The sizes of the bundle's icons (folders of the hicolor icon theme).
constexpr int kIconSizes[] = {32, 128, 256, 512};

// The file's bytes, nothing when it does not exist, an error when it cannot be read.
Result<std::optional<std::string>> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return os_error("cannot read " + path.string(), errno);
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return os_error("cannot read " + path.string(), code);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

// A file that is there keeps its permissions, and its new content reaches the disk before
// it replaces the old (a crash must not leave the user's mimeapps.list empty). A new file
// is readable by all, as desktop files are; a lost one is simply written at the next start.
Status write_if_different(const fs::path& path, std::string_view content) {
  auto existing = read_file(path);
  if (existing && *existing && **existing == content) return {};
  return replace_file(path, content);
}

// A value of type string in a key file: backslash and control characters as escapes, and
// a leading space as "\s" (it would be trimmed otherwise).
std::string key_file_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A name or comment for people: the desktop entry's strings hold no control characters,
// and a key-file reader would trim the leading ones no escape can keep (form feed,
// vertical tab); the line breaks and tabs that a text may carry are escaped.
std::string text_value(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7f) continue;
    kept += c;
  }
  return key_file_value(kept);
}

// A line of a key file as GLib's key-file reader, which the desktop reads mimeapps.list
// with, takes it: its end and one carriage return before it removed, cut at a NUL, white
// space (GLib's: a form feed is, a vertical tab is not) before it passed over. GLib refuses
// the whole file for an invalid line, so no default in it counts then.
struct KeyFileLine {
  enum class Kind { blank, group, entry, invalid };
  Kind kind = Kind::blank;
  std::string_view group;  // a group's name
  std::string_view key;    // an entry's key, without the white space before "="
  std::string_view value;  // and its value, without the white space after it
};

bool is_key_file_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

KeyFileLine read_key_file_line(std::string_view line) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && is_key_file_space(line.front())) line.remove_prefix(1);
  if (line.empty() || line.front() == '#') return {};
  if (line.front() == '[') {
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos &&
        line.find_first_not_of(" \t", close + 1) == std::string_view::npos) {
      return {KeyFileLine::Kind::group, line.substr(1, close - 1), {}, {}};
    }
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0)
    return {KeyFileLine::Kind::invalid, {}, {}, {}};
  std::string_view key = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  while (!key.empty() && is_key_file_space(key.back())) key.remove_suffix(1);
  while (!value.empty() && is_key_file_space(value.front())) value.remove_prefix(1);
  return {KeyFileLine::Kind::entry, {}, key, value};
}

// A list of applications that names none: only separators and white space.
bool names_no_application(std::string_view value) {
  for (const char c : value) {
    if (c != ';' && !is_key_file_space(c)) return false;
  }
  return true;
}

std::string scheme_mime_type(std::string_view scheme) {
  return "x-scheme-handler/" + std::string(scheme);
}

}  // namespace

Result<DesktopFolders> user_desktop_folders() {
  const auto absolute = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
  };
  const std::string home = absolute("HOME");
  DesktopFolders folders{absolute("XDG_DATA_HOME"), absolute("XDG_CONFIG_HOME")};
  if ((folders.data_home.empty() || folders.config_home.empty()) && home.empty()) {
    return make_error("the user has no home folder");
  }
  if (folders.data_home.empty()) folders.data_home = home + "/.local/share";
  if (folders.config_home.empty()) folders.config_home = home + "/.config";
  return folders;
}

std::vector<DesktopIcon> bundle_desktop_icons(std::string_view executable) {
  std::vector<DesktopIcon> icons;
  for (const int size : kIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    std::string file = bundle_resource_path(executable, "icons/" + name);
    std::error_code error;
    if (fs::is_regular_file(file, error)) icons.push_back({size, std::move(file)});
  }
  return icons;
}

std::string desktop_entry_id(const DesktopRegistration& registration) {
  return registration.app_id + ".desktop";
}

std::string exec_argument(std::string_view argument) {
  // The characters the desktop-entry format reserves in an Exec argument.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    // Inside double quotes these four need a backslash.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// The program is the desktop's window onto an online service, so it belongs with the
// programs of the Internet: "Network" is the main category that every menu shows (as
// "Internet"). What the service is used for is the service's and may change; a second
// main category would only list the program twice in the menus that group by category.
std::vector<std::string> program_categories() {
  return {"Network"};
}

// Menus show it under the name or as a tooltip, and the desktop's search finds the entry
// by it; the configuration's description is empty, so it says what the program is.
std::string program_comment(std::string_view product_name) {
  return std::string(product_name) + " in a window of its own";
}

std::string desktop_entry_text(const DesktopRegistration& registration) {
  std::string mime_types;
  for (const std::string& scheme : registration.schemes) {
    mime_types += scheme_mime_type(scheme) + ";";
  }
  std::string categories;
  for (const std::string& category : registration.categories) categories += category + ";";
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + text_value(registration.name) + "\n";
  if (!registration.comment.empty()) {
    text += "Comment=" + text_value(registration.comment) + "\n";
  }
  text += "Exec=" + key_file_value(exec_argument(registration.executable) + " %u") + "\n";
  if (!registration.icons.empty()) text += "Icon=" + key_file_value(registration.app_id) + "\n";
  text += "Terminal=false\n";
  if (!categories.empty()) text += "Categories=" + key_file_value(categories) + "\n";
  text += "MimeType=" + mime_types + "\n";
  // Launchers give a start an activation token (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID)
  // only for entries that say so; with it the window comes to the front where the
  // compositor refuses focus to a window that asks without one.
  text += "StartupNotify=true\n";
  text += "StartupWMClass=" + key_file_value(registration.app_id) + "\n";
  return text;
}

std::string mimeapps_with_default(std::string_view mimeapps, std::string_view mime_type,
                                  std::string_view desktop_id) {
  const std::string line = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
  // The text is read as it will be written, its last line ended: a carriage return before
  // a line end is dropped where one at the end of the file is not, so the unended last
  // line would read otherwise once an edit has ended it.
  std::string ended(mimeapps);
  if (!ended.empty() && ended.back() != '\n') ended += '\n';
  // Lines with their ends, so that the text is put back together byte for byte.
  std::vector<std::string_view> lines;
  const std::string_view ended_text = ended;
  for (std::size_t start = 0; start < ended_text.size();) {
    std::size_t end = ended_text.find('\n', start);
    end = end == std::string_view::npos ? ended_text.size() : end + 1;
    lines.push_back(ended_text.substr(start, end - start));
    start = end;
  }

  // GLib reads the groups of one name as one group, and of an entry given twice the last:
  // that one is the default the desktop sees.
  bool in_defaults = false;
  bool in_first_defaults = false;
  std::optional<std::size_t> insert_at;  // after the last entry of the first defaults group
  struct Entry {
    std::size_t line;
    bool names_nothing;
  };
  std::vector<Entry> entries;  // the lines for the type in the defaults groups
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const KeyFileLine read = read_key_file_line(lines[i]);
    if (read.kind == KeyFileLine::Kind::group) {
      in_defaults = read.group == kDefaultApplications;
      in_first_defaults = in_defaults && !insert_at;
      if (in_first_defaults) insert_at = i + 1;
      continue;
    }
    if (!in_defaults || read.kind == KeyFileLine::Kind::blank) continue;
    if (in_first_defaults) insert_at = i + 1;
    if (read.kind == KeyFileLine::Kind::entry && read.key == mime_type) {
      entries.push_back({i, names_no_application(read.value)});
    }
  }
  if (!entries.empty() && !entries.back().names_nothing) {
    return std::string(mimeapps);  // a default is named already: ours, or someone's choice
  }
  // Every line for the type that names nothing becomes ours, the last one among them.
  std::vector<bool> replaced(lines.size(), false);
  for (const Entry& entry : entries) replaced[entry.line] = entry.names_nothing;
  const bool replace = !entries.empty();

  std::string out;
  const auto append_line = [&out](std::string_view text) {
    out += text;
    if (!text.empty() && text.back() != '\n') out += '\n';
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!replace && insert_at && i == *insert_at) append_line(line);
    append_line(replaced[i] ? std::string_view(line) : lines[i]);
  }
  if (!replace && insert_at && *insert_at == lines.size()) append_line(line);
  if (!insert_at) {
    if (!out.empty()) out += '\n';
    out += "[" + std::string(kDefaultApplications) + "]\n" + line + "\n";
  }
  return out;
}

Status register_with_desktop(const DesktopRegistration& registration,
                             const DesktopFolders& folders) {
  // A key file holds UTF-8 text: GLib reads no Exec line that is not, so an entry for a
  // path that is not would start nothing, and a default naming it would hide another.
  if (!is_valid_utf8(registration.executable)) {
    return make_error("the program's path " + replace_invalid_utf8(registration.executable) +
                      " is not UTF-8 text, which a desktop entry cannot hold");
  }
  const fs::path data_home = folders.data_home;
  // Icons and entry first: the default handler never names an entry that is not there.
  for (const DesktopIcon& icon : registration.icons) {
    auto image = read_file(icon.file);
    if (!image) return image.error();
    if (!*image) return make_error("the icon " + icon.file + " is missing");
    const std::string size = std::to_string(icon.size) + "x" + std::to_string(icon.size);
    const fs::path target =
        data_home / "icons/hicolor" / size / "apps" / (registration.app_id + ".png");
    if (auto written = write_if_different(target, **image); !written) return written;
  }
  const fs::path entry = data_home / "applications" / desktop_entry_id(registration);
  if (auto written = write_if_different(entry, desktop_entry_text(registration)); !written) {
    return written;
  }

  const fs::path mimeapps_path = fs::path(folders.config_home) / "mimeapps.list";
  auto current = read_file(mimeapps_path);
  if (!current) return current.error();
  const std::string before = current->value_or("");
  std::string after = before;
  for (const std::string& scheme : registration.schemes) {
    after = mimeapps_with_default(after, scheme_mime_type(scheme), desktop_entry_id(registration));
  }
  if (after == before) return {};
  return replace_file(mimeapps_path, after);
}

Status register_running_program(const config::AppConfig& config,
                                const std::filesystem::path& executable) {
  auto folders = user_desktop_folders();
  if (!folders) return folders.error();
  const DesktopRegistration registration{config.identifier,
                                         config.product_name,
                                         executable.string(),
                                         config.deep_link_schemes,
                                         bundle_desktop_icons(executable.string()),
                                         program_comment(config.product_name),
                                         program_categories()};
  return register_with_desktop(registration, *folders);
}

}  // namespace corvane::desktop_registration
