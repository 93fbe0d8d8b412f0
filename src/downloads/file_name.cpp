#include "corvane/downloads/file_name.h"

#include <string>

#include "corvane/utf8.h"

namespace corvane::downloads {
namespace {

// Extensions kept whole when a name is cut or numbered: short and without spaces, so
// that "Minutes 3.5 final" has none.
constexpr std::size_t kMaxExtensionBytes = 10;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Removes C0 controls and DEL (single bytes) and C1 controls (U+0080..U+009F, encoded
// as 0xC2 0x80..0x9F).
std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == '.' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// Where the name's extension starts ("report.csv" → 6, "backup.tar.gz" → 6), or the
// name's size when it has none.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  const std::string_view extension = name.substr(dot);
  if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos)
    return name.size();
  const std::string_view stem = name.substr(0, dot);
  if (stem.size() > 4 && stem.ends_with(".tar")) return dot - 4;
  return dot;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a character
// boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  const std::size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  // Bytes that are not UTF-8 become U+FFFD first: removing a control byte must not join
  // what is left into a character ("\xC2\x00\x85" into U+0085), and a name is never
  // made of continuation bytes that the cut below cannot keep.
  const std::string clean = without_control_characters(replace_invalid_utf8(suggested));
  std::string_view name = trimmed(clean);
  if (name.empty()) return std::string(kFallbackName);
  if (name.size() <= kMaxNameBytes) return std::string(name);

  const std::size_t ext = extension_start(name);
  const std::string_view extension = name.substr(ext);
  const std::string_view stem = cut(name.substr(0, ext), kMaxNameBytes - extension.size());
  // The stem starts with what the whole name started with, so it is never empty.
  return std::string(trimmed(stem)) + std::string(extension);
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t ext = extension_start(name);
  return std::string(name.substr(0, ext)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(ext));
}

}  // namespace corvane::downloads
