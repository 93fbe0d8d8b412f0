// Url: a parsed URL kept as its serialization plus the offsets of each component, so
// the getters are slices of one string.
#include "corvane/url/url.h"

#include <limits>
#include <variant>

#include "parser/fast_path.h"

namespace corvane::url {
namespace {

// Marks an absent query or fragment in query_start_ and fragment_start_, as distinct from one that
// is present but empty.
constexpr std::size_t kNone = std::string::npos;

// The length written so far is the position at which the next piece will begin.
std::size_t offset(const std::string& s) {
  return s.size();
}

}  // namespace

Url Url::from_record(const UrlRecord& record) {
  return from_record(UrlRecord(record));
}

Url Url::from_record(UrlRecord&& moved) {
  Url url;
  const UrlRecord& record = moved;
  std::string& out = url.href_;
  out.reserve(record.scheme.size() + record.username.size() + record.password.size() +
              record.opaque_path.size() + 64);
  out = record.scheme;
  url.scheme_end_ = offset(out);
  out.push_back(':');
  url.special_ = record.is_special();
  url.opaque_path_ = record.has_opaque_path;
  url.port_ = record.port;
  if (record.host) {
    out += "//";
    url.username_start_ = offset(out);
    if (record.includes_credentials()) {
      out += record.username;
      url.username_end_ = offset(out);
      // With no password the colon is left out too, so password_end_ equals username_end_, which
      // password_view() relies on.
      if (!record.password.empty()) {
        out.push_back(':');
        out += record.password;
      }
      url.password_end_ = offset(out);
      out.push_back('@');
    } else {
      // Equal offsets make both credential views empty and has_credentials() false.
      url.username_end_ = url.password_end_ = url.username_start_;
    }
    url.hostname_start_ = offset(out);
    struct Kind {
      HostKind operator()(const Domain&) const { return HostKind::domain; }
      HostKind operator()(const Ipv4Address&) const { return HostKind::ipv4; }
      HostKind operator()(const Ipv6Address&) const { return HostKind::ipv6; }
      HostKind operator()(const OpaqueHost&) const { return HostKind::opaque; }
      HostKind operator()(const EmptyHost&) const { return HostKind::empty; }
    };
    url.host_kind_ = std::visit(Kind{}, *record.host);
    if (const auto* domain = std::get_if<Domain>(&*record.host)) {
      out += domain->ascii;  // no temporary for the common case
    } else {
      out += serialize_host(*record.host);
    }
    url.hostname_end_ = offset(out);
    if (record.port) {
      out.push_back(':');
      out += std::to_string(*record.port);
    }
  } else {
    // Without a host, these offsets collapse to the point after the scheme's colon, so the
    // credential and hostname views are empty rather than out of range.
    url.username_start_ = url.username_end_ = url.password_end_ = offset(out);
    url.hostname_start_ = url.hostname_end_ = offset(out);
    url.host_kind_ = HostKind::none;
    // The "/." goes in before path_start_ is taken, so pathname_view() leaves it out although
    // href_ contains it. With path segments "" and "a", href_ holds "/.//a" after the colon and
    // the pathname is "//a".
    if (!record.has_opaque_path && record.path.size() > 1 && record.path.front().empty()) {
      out += "/.";
    }
  }
  url.path_start_ = offset(out);
  if (record.has_opaque_path) {
    out += record.opaque_path;
  } else {
    for (const std::string& segment : record.path) {
      out.push_back('/');
      out += segment;
    }
  }
  url.query_start_ = kNone;
  if (record.query) {
    // The offset is that of the "?" itself; query() skips it, and the path ends right before it.
    // The fragment's offset treats "#" the same way.
    url.query_start_ = offset(out);
    out.push_back('?');
    out += *record.query;
  }
  url.fragment_start_ = kNone;
  if (record.fragment) {
    url.fragment_start_ = offset(out);
    out.push_back('#');
    out += *record.fragment;
  }
  return url;
}

// The separate path segments and the typed host are not kept, so they are recovered by parsing
// href_ again, which costs a full parse on each call. If that parse fails, the caller gets a
// default record and no error.
UrlRecord Url::record() const {
  Result<UrlRecord> record = detail::basic_parse_without_shortcut(href_, nullptr);
  return record ? std::move(*record) : UrlRecord{};
}

std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string Url::protocol() const {
  return href_.substr(0, scheme_end_ + 1);
}

std::string_view Url::username_view() const {
  return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password_view() const {
  // Equal ends mean there is no colon to skip. Without this return the length below would be 0 -
  // 1, which wraps to a huge value and would yield the rest of the string.
  if (password_end_ == username_end_) return {};
  return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
}

std::string Url::username() const {
  return std::string(username_view());
}
std::string Url::password() const {
  return std::string(password_view());
}

bool Url::has_credentials() const {
  return username_end_ != username_start_ || password_end_ != username_end_;
}

std::string_view Url::hostname_view() const {
  return std::string_view(href_).substr(hostname_start_, hostname_end_ - hostname_start_);
}

std::string Url::hostname() const {
  return std::string(hostname_view());
}

std::string Url::host() const {
  // The slice below runs up to the path so that it takes in ":port". Without a host that same
  // range can hold the "/." written before the path, hence the early return.
  if (host_kind_ == HostKind::none) return {};
  return href_.substr(hostname_start_, path_start_ - hostname_start_);
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string_view Url::pathname_view() const {
  // The path stops at whichever comes first: the query, the fragment or the end of the string.
  const std::size_t end = query_start_ != kNone
                              ? query_start_
                              : (fragment_start_ != kNone ? fragment_start_ : offset(href_));
  return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::string Url::pathname() const {
  return std::string(pathname_view());
}

std::optional<std::string_view> Url::query() const {
  // No "?" gives nullopt, while a bare "?" gives an empty view. search() turns both into "".
  if (query_start_ == kNone) return std::nullopt;
  const std::size_t end = fragment_start_ != kNone ? fragment_start_ : offset(href_);
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == kNone) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::search() const {
  const std::optional<std::string_view> q = query();
  if (!q || q->empty()) return {};
  return "?" + std::string(*q);
}

std::string Url::hash() const {
  const std::optional<std::string_view> f = fragment();
  if (!f || f->empty()) return {};
  return "#" + std::string(*f);
}

std::string_view Url::href_without_fragment() const {
  return std::string_view(href_).substr(0,
                                        fragment_start_ != kNone ? fragment_start_ : href_.size());
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // A blob: URL's origin is that of the URL in its path, for http(s) URLs only.
    Result<Url> inner = parse(pathname_view());
    // The inner scheme is checked before the recursive call, so a blob URL nested in a blob URL
    // yields "null" and the recursion goes one level deep at most.
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  // Every special scheme but file has a tuple origin.
  if (special_ && s != "file") {
    std::string out(s);
    out += "://";
    out.append(href_, hostname_start_, path_start_ - hostname_start_);  // host and port
    return out;
  }
  return "null";
}

Result<Url> parse(std::string_view input, const Url* base) {
  // The shortcut runs before base is looked at, so base plays no part when the input matches.
  if (const std::optional<detail::SimpleHttpUrl> simple = detail::scan_simple_http_url(input)) {
    Url url;
    std::string& out = url.href_;
    url.scheme_end_ = simple->scheme.size();
    // The 3 skips "://". The credential offsets coincide with the hostname's start, as in
    // from_record() for a record without credentials.
    url.username_start_ = url.username_end_ = url.password_end_ = url.hostname_start_ =
        url.scheme_end_ + 3;
    url.hostname_end_ = url.hostname_start_ + simple->host.size();
    if (simple->verbatim) {
      // The common case: the input is already its own serialization.
      out.assign(input);
      // The pieces are views into input, and out is a byte-for-byte copy of it, so a piece's
      // distance from the start of input is also its offset in href_.
      const auto offset_in_input = [input](std::string_view piece) {
        return static_cast<std::size_t>(piece.data() - input.data());
      };
      url.path_start_ = offset_in_input(simple->path);
      // The piece begins after the "?", while query_start_ must point at it; the fragment needs
      // the same step back.
      if (simple->query) url.query_start_ = offset_in_input(*simple->query) - 1;
      if (simple->fragment) url.fragment_start_ = offset_in_input(*simple->fragment) - 1;
    } else {
      out.reserve(input.size() + 1);  // room for a "/" path; encoding may grow it
      detail::append_simple_http_url(out, *simple);
      // The search begins at the end of the hostname, so it passes over a ":port" and stops at the
      // path's first slash. Offsets are found in out because encoding may have shifted them from
      // those in input.
      url.path_start_ = out.find_first_of("/", url.hostname_end_);
      const std::size_t query_or_fragment = out.find_first_of("?#", url.path_start_);
      if (simple->query) url.query_start_ = query_or_fragment;
      if (simple->fragment) {
        // With a query, the first match above was its "?", so the "#" has to be looked for from
        // there. Without one, the first match is already the "#".
        url.fragment_start_ = simple->query ? out.find('#', url.query_start_) : query_or_fragment;
      }
    }
    url.port_ = simple->port;
    url.host_kind_ = Url::HostKind::domain;
    url.special_ = true;
    return url;
  }
  return detail::parse_without_shortcut(input, base);
}

Result<Url> parse(std::string_view input, std::string_view base) {
  // The base is parsed first, so an invalid base fails the call even when input is an absolute
  // URL.
  Result<Url> base_url = parse(base);
  if (!base_url) return make_error("the base URL is invalid: " + base_url.error().message);
  return parse(input, &*base_url);
}

// Tries the same two steps in the same order as parse(), so the answers agree, but a match in the
// shortcut builds no Url.
bool can_parse(std::string_view input, const Url* base) {
  if (detail::scan_simple_http_url(input)) return true;
  return detail::parse_without_shortcut(input, base).ok();
}

}  // namespace corvane::url
