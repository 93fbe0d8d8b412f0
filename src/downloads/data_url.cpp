#include "corvane/downloads/data_url.h"

#include <algorithm>
#include <string>

#include "corvane/url/url.h"

namespace corvane::downloads {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// Whether the media type before the comma ("text/csv;base64") ends with the base64 flag,
// white space around it allowed, as browsers read it.
bool says_base64(std::string_view type) {
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  const std::size_t semicolon = type.rfind(';');
  if (semicolon == std::string_view::npos) return false;
  std::string_view parameter = type.substr(semicolon + 1);
  while (!parameter.empty() && (parameter.front() == ' ' || parameter.front() == '\t'))
    parameter.remove_prefix(1);
  return parameter.size() == 6 && starts_with_ignoring_case(parameter, "base64");
}

bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string size_text(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::uint64_t> data_url_payload_size(std::string_view url) {
  if (!starts_with_ignoring_case(url, "data:")) return std::nullopt;
  url.remove_prefix(5);
  if (const std::size_t hash = url.find('#'); hash != std::string_view::npos)
    url = url.substr(0, hash);
  const std::size_t comma = url.find(',');
  // Without a comma there is no data: WebKit refuses to load such a URL.
  if (comma == std::string_view::npos) return 0;
  const std::string body = url::percent_decode(url.substr(comma + 1));
  if (!says_base64(url.substr(0, comma))) return body.size();
  // Six bits per base64 letter; white space and padding carry none.
  const auto letters = std::count_if(body.begin(), body.end(),
                                     [](char c) { return !is_ascii_white_space(c) && c != '='; });
  return static_cast<std::uint64_t>(letters) * 6 / 8;
}

Status check_data_download_size(std::string_view url, std::uint64_t limit) {
  const std::optional<std::uint64_t> size = data_url_payload_size(url);
  if (!size || *size <= limit) return {};
  return make_error("the page's file holds " + std::to_string(*size) + " bytes, more than the " +
                    size_text(limit) + " the program saves from a data: address");
}

}  // namespace corvane::downloads
