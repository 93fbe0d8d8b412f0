/*
 * Helpers that the reading and writing of minisign texts is built from: splitting a file into
 * lines, taking off a line's prefix, and turning Base64 fields into bytes of a fixed size and
 * back. Failures come back as error values, except that libsodium failing to start ends the
 * program.
 */
#include "internal.h"

#include <sodium.h>

#include <mutex>

#include "corvane/fatal.h"
#include "corvane/utf8.h"

namespace corvane::minisign::detail {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init fails only when the system offers no source of randomness; nothing
    // about keys can be trusted then.
    if (sodium_init() < 0) {
      fatal_error("libsodium could not be initialised");
    }
  });
}

// The views point into text, which has to outlive them. A closing line feed adds no empty line,
// but an empty line in between is kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  // A line shorter than the prefix leaves here, so the substr below never starts past the end,
  // where it would throw.
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  return line.substr(prefix.size());
}

Error encoding_error() {
  return make_error(std::string(errors::kInvalidEncoding));
}

Result<std::vector<std::uint8_t>> decode_field(std::string_view line, std::size_t size) {
  auto decoded = base64_decode(line);
  // A wrong length and faulty Base64 give the same error; decode_file_text passes the decoder's
  // description on instead.
  if (!decoded || decoded->size() != size) return encoding_error();
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = std::to_integer<std::uint8_t>((*decoded)[i]);
  return out;
}

Result<std::string> decode_file_text(std::string_view base64_file_text) {
  auto decoded = base64_decode(base64_file_text);
  if (!decoded) return decoded.error();
  std::string text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  if (!is_valid_utf8(text)) return make_error(not_decodable_message(base64_file_text));
  return text;
}

std::string encode_field(std::span<const std::uint8_t> bytes) {
  return base64_encode(std::as_bytes(bytes));
}

}  // namespace corvane::minisign::detail
