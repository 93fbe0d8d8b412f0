/*
 * Builds a full set of URL components from a partly filled one. process_init first takes from the
 * parsed base URL what the init leaves open, then writes the init's own components over the
 * result, stopping at the first Error. The protocol is settled before the hostname, port and
 * pathname, because those three are canonicalized according to the scheme. In pattern mode the
 * init's own text is not canonicalized here, and only text from the base URL is escaped.
 */
#include "pattern/init_processing.h"

#include <string>

#include "corvane/url/url.h"
#include "pattern/canonicalize.h"
#include "pattern/part.h"

namespace corvane::url::pattern {

namespace {

// In pattern mode a base path "/a+b" becomes "/a\+b", so that the "+" is not read as a modifier.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// "\/" and "{/" are pattern spellings of a leading slash, so "{/books}?" is absolute as a pattern
// but relative as a plain value.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input.front() == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return input.starts_with("\\/") || input.starts_with("{/");
}

// At most one trailing ':' is dropped, so "https:" and "https" give the same result.
Result<std::string> process_protocol(std::string_view value, InitType type) {
  if (value.ends_with(':')) value.remove_suffix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_protocol(value);
}

Result<std::string> process_search(std::string_view value, InitType type) {
  if (value.starts_with('?')) value.remove_prefix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_search(value);
}

Result<std::string> process_hash(std::string_view value, InitType type) {
  if (value.starts_with('#')) value.remove_prefix(1);
  if (type == InitType::pattern) return std::string(value);
  return canonicalize_hash(value);
}

Result<std::string> process_pathname(std::string_view value,
                                     const std::optional<std::string>& protocol, InitType type) {
  if (type == InitType::pattern) return std::string(value);
  // No protocol given: treat the path as a special URL's, the usual case.
  if (!protocol || protocol->empty() || is_special_scheme(*protocol)) {
    return canonicalize_pathname(value);
  }
  return canonicalize_opaque_pathname(value);
}

// Assigns a processed value, or passes its Error on.
Status assign(std::optional<std::string>& target, Result<std::string> value) {
  // On failure the target keeps the value it had.
  if (!value) return value.error();
  target = std::move(value.value());
  return {};
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  // Values to match start with all components present as ""; in pattern mode a component that
  // nobody gives stays unset, which is different from empty.
  if (type == InitType::url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
  std::optional<Url> base_url;
  if (init.base_url) {
    Result<Url> parsed = parse(*init.base_url);
    if (!parsed) return make_error("the base URL \"" + *init.base_url + "\" is not a valid URL");
    base_url = std::move(parsed.value());
    const UrlRecord& base = base_url->record();
    // Inheritance runs down from the protocol and ends at the first component the init gives
    // itself. With a base of scheme "https", path "/a" and query "q", and an init holding only the
    // pathname "/c", the protocol, hostname and port are inherited but the search is not.
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme, type);
    // Credentials are inherited only for values to match; a pattern leaves them unset.
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(base.username, type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base.password, type);
    }
    if (!init.protocol && !init.hostname) {
      const std::string host = base.host ? serialize_host(*base.host) : std::string();
      result.hostname = process_base_url_string(host, type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      // A base URL without a port gives "" rather than an unset port. Digits need no escaping, so
      // the number is used directly in both modes.
      result.port = base.port ? std::to_string(*base.port) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.serialize_path(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query.value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(base.fragment.value_or(std::string()), type);
    }
  }

  const auto canonical = [type](auto&& canonicalize, const std::string& value) {
    return type == InitType::pattern ? Result<std::string>(value) : canonicalize(value);
  };
  // This has to come before the hostname, port and pathname steps, which read result.protocol,
  // whether it was given here or inherited above.
  if (init.protocol) {
    if (Status s = assign(result.protocol, process_protocol(*init.protocol, type)); !s)
      return s.error();
  }
  if (init.username) {
    if (Status s = assign(result.username, canonical(canonicalize_username, *init.username)); !s) {
      return s.error();
    }
  }
  if (init.password) {
    if (Status s = assign(result.password, canonical(canonicalize_password, *init.password)); !s) {
      return s.error();
    }
  }
  if (init.hostname) {
    // The view handed on points into this local copy, which lives until the call is over. An unset
    // protocol goes on as nullopt, not as "".
    const std::optional<std::string> protocol = result.protocol;
    const auto hostname = [&](const std::string& value) {
      return canonicalize_hostname(
          value, protocol ? std::optional<std::string_view>(*protocol) : std::nullopt);
    };
    if (Status s = assign(result.hostname, canonical(hostname, *init.hostname)); !s) {
      return s.error();
    }
  }
  if (init.port) {
    const std::optional<std::string> protocol = result.protocol;
    const auto port = [&](const std::string& value) {
      return canonicalize_port(
          value, protocol ? std::optional<std::string_view>(*protocol) : std::nullopt);
    };
    if (Status s = assign(result.port, canonical(port, *init.port)); !s) return s.error();
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname replaces what follows the last slash of the base path: "c" against
    // "/a/b" gives "/a/c". This applies even when the init has its own hostname. An opaque base
    // path has no segments to resolve against, so it is left out.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // The base path is escaped before joining, while the init's pathname is already pattern text
      // and must not be escaped again.
      const std::string base_path = process_base_url_string(base_url->pathname_view(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (Status s = assign(result.pathname, process_pathname(pathname, result.protocol, type)); !s) {
      return s.error();
    }
  }
  if (init.search) {
    if (Status s = assign(result.search, process_search(*init.search, type)); !s) return s.error();
  }
  if (init.hash) {
    if (Status s = assign(result.hash, process_hash(*init.hash, type)); !s) return s.error();
  }
  return result;
}

}  // namespace corvane::url::pattern
