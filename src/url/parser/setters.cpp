// The URL API setters, applied to a URL record. Each runs the basic URL parser with a
// state override on the record itself, exactly as the API does: a value the parser
// rejects part-way keeps what was set before the rejection (a host setter value
// "example.com:99999" still sets the host).
#include "corvane/url/url.h"

namespace corvane::url {
namespace {

void parse_into(UrlRecord& url, std::string_view input, ParserState state) {
  // The setters have no failure to report; the parser's outcome is the record itself.
  static_cast<void>(basic_parse(input, url, state));
}

}  // namespace

Status UrlRecord::set_href(std::string_view value) {
  Result<UrlRecord> parsed = basic_parse(value);
  if (!parsed) return parsed.error();
  *this = std::move(*parsed);
  return {};
}

void UrlRecord::set_protocol(std::string_view value) {
  std::string input(value);
  input.push_back(':');
  parse_into(*this, input, ParserState::scheme_start);
}

void UrlRecord::set_username(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  username = percent_encode(value, EncodeSet::userinfo);
}

void UrlRecord::set_password(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  password = percent_encode(value, EncodeSet::userinfo);
}

void UrlRecord::set_host(std::string_view value) {
  if (has_opaque_path) return;
  parse_into(*this, value, ParserState::host);
}

void UrlRecord::set_hostname(std::string_view value) {
  if (has_opaque_path) return;
  parse_into(*this, value, ParserState::hostname);
}

void UrlRecord::set_port(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  if (value.empty()) {
    port.reset();
    return;
  }
  parse_into(*this, value, ParserState::port);
}

void UrlRecord::set_pathname(std::string_view value) {
  if (has_opaque_path) return;
  path.clear();
  parse_into(*this, value, ParserState::path_start);
}

void UrlRecord::set_search(std::string_view value) {
  if (value.empty()) {
    query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  query = std::string();
  parse_into(*this, value, ParserState::query);
}

void UrlRecord::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  fragment = std::string();
  parse_into(*this, value, ParserState::fragment);
}

}  // namespace corvane::url
