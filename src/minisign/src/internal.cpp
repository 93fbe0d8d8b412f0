#include "internal.h"

#include <sodium.h>

#include <mutex>

#include "corvane/fatal.h"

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

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  return line.substr(prefix.size());
}

bool is_utf8(std::span<const std::byte> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = std::to_integer<std::uint8_t>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1Fu, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0Fu, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto c = std::to_integer<std::uint8_t>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

Error encoding_error() {
  return make_error(std::string(errors::kInvalidEncoding));
}

Result<std::vector<std::uint8_t>> decode_field(std::string_view line, std::size_t size) {
  auto decoded = base64_decode(line);
  if (!decoded || decoded->size() != size) return encoding_error();
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = std::to_integer<std::uint8_t>((*decoded)[i]);
  return out;
}

Result<std::string> decode_file_text(std::string_view base64_file_text) {
  auto decoded = base64_decode(base64_file_text);
  if (!decoded) return decoded.error();
  if (!is_utf8(*decoded)) return make_error(not_decodable_message(base64_file_text));
  return std::string(reinterpret_cast<const char*>(decoded->data()), decoded->size());
}

std::string encode_field(std::span<const std::uint8_t> bytes) {
  return base64_encode(std::as_bytes(bytes));
}

}  // namespace corvane::minisign::detail
