// Where the basic URL parser writes when it fills a URL record (the record API, the
// setters and component canonicalization with a state override). The other output,
// HrefOutput, writes a Url's serialization directly; both answer the same calls, so the
// parser's state machine is written once for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane/url/url.h"
#include "parser/encode_sets.h"

namespace corvane::url::detail {

class RecordOutput {
 public:
  RecordOutput(UrlRecord& url, const UrlRecord* base) : url_(url), base_(base) {}

  // --- the URL being written ---------------------------------------------------------
  std::string_view scheme() const { return url_.scheme; }
  bool is_special() const { return url_.is_special(); }
  void set_scheme(std::string_view scheme) { url_.scheme.assign(scheme); }

  void append_username(std::string_view text) {
    percent_encode_append(url_.username, text, EncodeSet::userinfo);
  }
  void append_password(std::string_view text) {
    percent_encode_append(url_.password, text, EncodeSet::userinfo);
  }
  bool includes_credentials() const { return url_.includes_credentials(); }

  bool has_host() const { return url_.host.has_value(); }
  bool has_empty_host() const { return url_.host && std::holds_alternative<EmptyHost>(*url_.host); }
  void set_host(Host&& host) { url_.host = std::move(host); }

  std::optional<std::uint16_t> port() const { return url_.port; }
  void set_port(std::optional<std::uint16_t> port) { url_.port = port; }

  void start_opaque_path() {
    url_.path.clear();
    url_.has_opaque_path = true;
    url_.opaque_path.clear();
  }
  std::string& opaque_path_text() { return url_.opaque_path; }
  bool path_is_empty() const { return url_.path.empty(); }
  // Takes the segment's text (the parser's buffer is left empty).
  void push_segment(std::string& segment) {
    if (url_.path.capacity() == 0) url_.path.reserve(8);
    url_.path.push_back(std::move(segment));
  }
  void push_empty_segment() { url_.path.emplace_back(); }
  void shorten_path() { url_.shorten_path(); }
  void clear_path() { url_.path.clear(); }

  void start_query() { url_.query = std::string(); }
  void drop_query() { url_.query.reset(); }
  std::string& query_text() {
    if (!url_.query) url_.query = std::string();
    return *url_.query;
  }
  void start_fragment() { url_.fragment = std::string(); }
  std::string& fragment_text() {
    if (!url_.fragment) url_.fragment = std::string();
    return *url_.fragment;
  }

  // --- the base URL --------------------------------------------------------------------
  bool has_base() const { return base_ != nullptr; }
  std::string_view base_scheme() const { return base_->scheme; }
  bool base_has_opaque_path() const { return base_->has_opaque_path; }
  std::optional<std::string_view> base_first_segment() const {
    if (base_->path.empty()) return std::nullopt;
    return base_->path.front();
  }
  // The base with its opaque path and query, for a fragment-only reference.
  void copy_base_without_fragment() {
    url_.scheme = base_->scheme;
    url_.path = base_->path;
    url_.opaque_path = base_->opaque_path;
    url_.has_opaque_path = true;
    url_.query = base_->query;
  }
  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  void copy_base_host() { url_.host = base_->host; }
  void copy_base_path() { url_.path = base_->path; }
  void copy_base_query() { url_.query = base_->query; }

 private:
  UrlRecord& url_;
  const UrlRecord* base_;
};

}  // namespace corvane::url::detail
