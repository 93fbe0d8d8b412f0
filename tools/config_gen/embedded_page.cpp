/*
 * Finds the inline scripts of an HTML page and turns a script's text into the hash source that a
 * content security policy lists. The page is scanned once from left to right by plain text search,
 * without building a document tree. main.cpp calls this on pages whose placeholders are already
 * filled, as a hash matches only the final bytes.
 */
#include "embedded_page.h"

#include <sodium.h>

#include <array>

namespace corvane::config_gen {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive search for an ASCII needle.
std::size_t find_ascii_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
  // Only the haystack is lowered, so the needle has to be given in lower case.
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < needle.size() && match; ++j) {
      match = ascii_lower(haystack[i + j]) == needle[j];
    }
    if (match) return i;
  }
  return std::string_view::npos;
}

bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// End of a start tag: the ">" that is not inside a quoted attribute value.
std::size_t end_of_tag(std::string_view html, std::size_t from) {
  // Holds the quote character that opened the current value, or 0 outside one. In <script
  // data-x="a>b"> the first ">" is skipped and the last one ends the tag.
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// True when the attribute text of a start tag has a src attribute.
bool has_src_attribute(std::string_view attributes) {
  std::size_t pos = 0;
  while ((pos = find_ascii_ci(attributes, "src", pos)) != std::string_view::npos) {
    // The name has to stand alone: "data-src" fails here because of the "-" before it, and
    // "srcset" fails the test for the end. The search then goes on behind the match.
    const bool starts_name = pos == 0 || is_html_space(attributes[pos - 1]);
    const std::size_t after = pos + 3;
    const bool ends_name = after == attributes.size() || is_html_space(attributes[after]) ||
                           attributes[after] == '=' || attributes[after] == '/';
    if (starts_name && ends_name) return true;
    pos = after;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = find_ascii_ci(html, "<script", pos)) != std::string_view::npos) {
    // 7 is the length of "<script".
    const std::size_t name_end = pos + 7;
    if (name_end >= html.size()) break;
    const char next = html[name_end];
    if (!is_html_space(next) && next != '>' && next != '/') {  // e.g. <scripts>
      pos = name_end;
      continue;
    }
    const std::size_t tag_end = end_of_tag(html, name_end);
    // A tag that never ends, or a script without a closing tag, stops the scan; scripts found
    // earlier are still returned.
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = find_ascii_ci(html, "</script", tag_end + 1);
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
      // The views point into `html`, so its storage has to outlive them. For <script>a()</script>,
      // tag_end is 7 and close is 11, so the text is the 3 characters from index 8. Whitespace and
      // line breaks stay, as they are part of what is hashed.
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    // Resumes behind "</script", 8 characters, so text inside a script is never taken for another
    // opening tag.
    pos = close + 8;
  }
  return scripts;
}

// The single quotes are part of the policy syntax. The 32-byte digest encodes to 44 characters, so
// the result is 53 characters long.
std::string csp_sha256_source(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size());
  std::string encoded(sodium_base64_encoded_len(digest.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return "'sha256-" + encoded + "'";
}

}  // namespace corvane::config_gen
