// Where the basic URL parser writes when it builds a Url: straight into the
// serialization, recording each component's offset as it goes, so no URL record is
// built and serialized afterwards. The parser meets the components in the order of the
// serialization (scheme, credentials, host, port, path, query, fragment), so every write
// appends at the end, or cuts back to where a component began when the parser replaces
// or drops it (a base URL's query, the segment before ".."). The components of a base
// URL are copied as ranges of its serialization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/url/url.h"
#include "parser/encode_sets.h"

namespace corvane::url::detail {

class HrefOutput {
 public:
  // `input_size` (after clean-up) sizes the one allocation most URLs need.
  HrefOutput(Url& url, const Url* base, std::size_t input_size);

  // --- the URL being written ---------------------------------------------------------
  std::string_view scheme() const { return std::string_view(out_).substr(0, url_.scheme_end_); }
  bool is_special() const { return is_special_scheme(scheme()); }
  // The scheme comes first: setting it starts the serialization afresh.
  void set_scheme(std::string_view scheme);

  void append_username(std::string_view text) {
    open_authority();
    append_encoded(out_, text, encode_set_table(EncodeSet::userinfo));
    url_.username_end_ = url_.password_end_ = out_.size();
  }
  void append_password(std::string_view text) {
    if (text.empty()) return;
    open_authority();
    if (url_.password_end_ == url_.username_end_) out_.push_back(':');
    append_encoded(out_, text, encode_set_table(EncodeSet::userinfo));
    url_.password_end_ = out_.size();
  }
  bool includes_credentials() const {
    return url_.username_end_ != url_.username_start_ || url_.password_end_ != url_.username_end_;
  }

  bool has_host() const { return url_.host_kind_ != Url::HostKind::none; }
  bool has_empty_host() const { return url_.host_kind_ == Url::HostKind::empty; }
  // Sets or replaces the host (and drops the port): only before the path is written.
  void set_host(Host&& host);

  std::optional<std::uint16_t> port() const { return url_.port_; }
  // Only right after the host.
  void set_port(std::optional<std::uint16_t> port);

  void start_opaque_path() {
    start_path();
    url_.opaque_path_ = true;
  }
  std::string& opaque_path_text() { return out_; }
  bool path_is_empty() const {
    return url_.path_start_ == std::string::npos || out_.size() == url_.path_start_;
  }
  void push_segment(const std::string& segment) {
    start_path();
    out_.push_back('/');
    out_.append(segment);
  }
  void push_empty_segment() {
    start_path();
    out_.push_back('/');
  }
  void shorten_path();
  void clear_path() {
    start_path();
    out_.resize(url_.path_start_);
  }

  void start_query() {
    drop_query();
    url_.query_start_ = out_.size();
    out_.push_back('?');
  }
  void drop_query() {
    start_path();
    if (url_.query_start_ != std::string::npos) out_.resize(url_.query_start_);
    url_.query_start_ = std::string::npos;
  }
  std::string& query_text() {
    if (url_.query_start_ == std::string::npos) start_query();
    return out_;
  }
  void start_fragment() {
    start_path();
    url_.fragment_start_ = out_.size();
    out_.push_back('#');
  }
  std::string& fragment_text() {
    if (url_.fragment_start_ == std::string::npos) start_fragment();
    return out_;
  }

  // Completes the Url once the parser has succeeded.
  void finish();

  // --- the base URL --------------------------------------------------------------------
  bool has_base() const { return base_ != nullptr; }
  std::string_view base_scheme() const { return base_->scheme(); }
  bool base_has_opaque_path() const { return base_->opaque_path_; }
  std::optional<std::string_view> base_first_segment() const;
  void copy_base_without_fragment();
  void copy_base_authority();
  // The base's credentials, host and port offsets, valid once its text up to the path
  // has been copied to the same place.
  void adopt_base_authority_offsets();
  void copy_base_host();
  void copy_base_path();
  void copy_base_query();

 private:
  // Writes "//" before the first credential or the host.
  void open_authority() {
    if (authority_open_) return;
    authority_open_ = true;
    out_ += "//";
    url_.username_start_ = url_.username_end_ = url_.password_end_ = out_.size();
  }
  void write_host(Url::HostKind kind, std::string_view text);
  // The path starts where the serialization ends when it is first written to.
  void start_path() {
    if (url_.path_start_ == std::string::npos) url_.path_start_ = out_.size();
  }

  Url& url_;
  std::string& out_;
  const Url* base_;
  bool authority_open_ = false;
};

}  // namespace corvane::url::detail
