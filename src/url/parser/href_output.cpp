/*
 * Builds a Url's text in place, keeping its href and its component offsets in step after each
 * write. set_scheme resets the state, the host, port and path writers then append or cut back, and
 * finish settles the offsets of components that were never written. An offset of npos means the
 * component has not been started, while the host kind and authority_open_ tell whether "//" is
 * already there. Parts of the base are either copied to the same position together with their
 * offsets, or rewritten through the ordinary writers.
 */
#include "parser/href_output.h"

#include <charconv>
#include <variant>

#include "parser/ascii.h"

namespace corvane::url::detail {
namespace {

constexpr std::size_t kNone = std::string::npos;

}  // namespace

// out_ is the Url's own href_, so base must be a different object: its text is still read after
// out_ has been overwritten.
HrefOutput::HrefOutput(Url& url, const Url* base, std::size_t input_size)
    : url_(url), out_(url.href_), base_(base) {
  // Room for the input, the base it may take parts of, and a little growth ("/.", a
  // default path, percent-encoding of a few bytes).
  out_.reserve(input_size + (base != nullptr ? base->href_.size() : 0) + 16);
  url_.path_start_ = url_.query_start_ = url_.fragment_start_ = kNone;
}

void HrefOutput::set_scheme(std::string_view scheme) {
  out_.assign(scheme);
  out_.push_back(':');
  url_.scheme_end_ = scheme.size();
  // All the authority offsets meet just after the colon, which makes credentials and host empty
  // slices. For "https", scheme_end_ is 5 and these are 6.
  url_.username_start_ = url_.username_end_ = url_.password_end_ = out_.size();
  url_.hostname_start_ = url_.hostname_end_ = out_.size();
  url_.path_start_ = url_.query_start_ = url_.fragment_start_ = kNone;
  url_.port_.reset();
  url_.host_kind_ = Url::HostKind::none;
  url_.opaque_path_ = false;
  authority_open_ = false;
}

void HrefOutput::write_host(Url::HostKind kind, std::string_view text) {
  if (has_host()) {
    // Cutting at the host's start keeps "//" and any credentials with their "@", so neither is
    // written again. A port after the old host goes too, which is why port_ is reset below.
    out_.resize(url_.hostname_start_);  // a file URL's host replaced
  } else {
    open_authority();
    if (includes_credentials()) out_.push_back('@');
  }
  url_.hostname_start_ = out_.size();
  out_.append(text);
  url_.hostname_end_ = out_.size();
  url_.host_kind_ = kind;
  url_.port_.reset();
}

void HrefOutput::set_host(Host&& host) {
  if (const auto* domain = std::get_if<Domain>(&host)) {
    write_host(Url::HostKind::domain, domain->ascii);
  } else if (std::holds_alternative<EmptyHost>(host)) {
    write_host(Url::HostKind::empty, {});
  } else if (const auto* opaque = std::get_if<OpaqueHost>(&host)) {
    write_host(Url::HostKind::opaque, opaque->value);
  } else if (const auto* ipv4 = std::get_if<Ipv4Address>(&host)) {
    write_host(Url::HostKind::ipv4, serialize_ipv4(ipv4->value));
  } else {
    // serialize_host supplies the brackets that belong to the stored hostname.
    write_host(Url::HostKind::ipv6, serialize_host(host));
  }
}

void HrefOutput::set_port(std::optional<std::uint16_t> port) {
  // Removes everything after the host, an earlier port included, so a null port simply clears it.
  // Calling this after the path has begun would cut the path off.
  out_.resize(url_.hostname_end_);
  url_.port_ = port;
  if (!port) return;
  char digits[8];
  // A 16-bit port has at most five digits, so the buffer suffices and the conversion cannot fail.
  const auto end = std::to_chars(digits, digits + sizeof(digits), *port).ptr;
  out_.push_back(':');
  out_.append(digits, end);
}

void HrefOutput::shorten_path() {
  if (url_.opaque_path_) return;
  start_path();
  // The view runs to the end of the text, so no query may follow the path yet; a "/" in it would
  // be taken for a segment start.
  const std::string_view path = std::string_view(out_).substr(url_.path_start_);
  if (path.empty()) return;
  // A file URL keeps its drive letter ("file:///C:/.." stays at "/C:").
  if (path.size() == 3 && is_ascii_alpha(path[1]) && path[2] == ':' && scheme() == "file") return;
  // Cuts at the last "/": "/a/b" becomes "/a", and "/a" becomes empty.
  out_.resize(url_.path_start_ + path.rfind('/'));
}

void HrefOutput::finish() {
  // Gives a URL without a path a valid start offset at the end of the text.
  start_path();
  if (!has_host()) {
    // Moves the offsets to just after the colon, so that without a host these components are
    // empty: for "mailto:x" they are all 7.
    url_.username_start_ = url_.username_end_ = url_.password_end_ = url_.scheme_end_ + 1;
    url_.hostname_start_ = url_.hostname_end_ = url_.scheme_end_ + 1;
    // A path starting with an empty segment would read back as a host without "/.".
    if (!url_.opaque_path_ && out_.compare(url_.path_start_, 2, "//") == 0) {
      out_.insert(url_.path_start_, "/.");
      url_.path_start_ += 2;
      if (url_.query_start_ != kNone) url_.query_start_ += 2;
      if (url_.fragment_start_ != kNone) url_.fragment_start_ += 2;
    }
  }
  url_.special_ = is_special();
}

std::optional<std::string_view> HrefOutput::base_first_segment() const {
  const std::string_view path = base_->pathname_view();
  if (path.empty() || base_->opaque_path_) return std::nullopt;
  // For "/C:/x" the next slash is at 3, giving "C:". With no second slash the count is huge and
  // substr stops at the end of the path.
  return path.substr(1, path.find('/', 1) - 1);
}

void HrefOutput::copy_base_without_fragment() {
  const Url& base = *base_;
  out_.assign(base.href_without_fragment());
  url_.scheme_end_ = base.scheme_end_;
  adopt_base_authority_offsets();
  url_.path_start_ = base.path_start_;
  url_.query_start_ = base.query_start_;
  url_.fragment_start_ = kNone;
  url_.opaque_path_ = base.opaque_path_;
  // A copied host brings its "//" along, so the authority must count as open or a second "//"
  // would be written.
  authority_open_ = has_host();
}

void HrefOutput::adopt_base_authority_offsets() {
  const Url& base = *base_;
  url_.username_start_ = base.username_start_;
  url_.username_end_ = base.username_end_;
  url_.password_end_ = base.password_end_;
  url_.hostname_start_ = base.hostname_start_;
  url_.hostname_end_ = base.hostname_end_;
  url_.port_ = base.port_;
  url_.host_kind_ = base.host_kind_;
}

void HrefOutput::copy_base_authority() {
  const Url& base = *base_;
  if (base.host_kind_ == Url::HostKind::none) return;
  // The scheme is the base's, so the authority lands at the base's offsets.
  const std::size_t start = base.scheme_end_ + 1;
  out_.resize(start);
  // Copies from "//" up to the path, so credentials and port come along with the host.
  out_.append(base.href_, start, base.path_start_ - start);
  adopt_base_authority_offsets();
  authority_open_ = true;
}

void HrefOutput::copy_base_host() {
  if (base_->host_kind_ == Url::HostKind::none) return;
  // Unlike copy_base_authority, this takes only the host; the base's credentials and port stay
  // behind.
  write_host(base_->host_kind_, base_->hostname_view());
}

void HrefOutput::copy_base_path() {
  start_path();
  out_.append(base_->pathname_view());
}

void HrefOutput::copy_base_query() {
  const std::optional<std::string_view> query = base_->query();
  // Null and empty differ: a null query writes nothing, an empty one still writes "?".
  if (!query) return;
  start_path();
  url_.query_start_ = out_.size();
  out_.push_back('?');
  out_.append(*query);
}

}  // namespace corvane::url::detail
