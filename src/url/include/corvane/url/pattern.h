// URL patterns as the WHATWG URL Pattern Standard defines them.
//
// A URL pattern is eight component patterns, one per URL component: protocol, username,
// password, hostname, port, pathname, search and hash. A URL matches when each of its
// components matches the component pattern. A component pattern is text in which
//   - plain text matches itself, after the same canonicalization that the URL parser
//     applies ("/café" matches the path "/caf%C3%A9", "Example.com" the host
//     "example.com");
//   - ":name" is a named group that matches one segment (text up to the next "/" in a
//     path, up to the next "." in a host, anything non-empty elsewhere);
//   - "*" is an unnamed group that matches anything, including nothing;
//   - "(regexp)" is a group that matches a regular expression; ":name(regexp)" names it;
//   - "{...}" groups text and groups without capturing, so a modifier applies to all;
//   - "?", "*" and "+" after a group make it optional, repeated or repeated-optional;
//   - "\" escapes the next character.
// A component that a pattern does not give is "*" (matches anything). Groups capture what
// they matched; unnamed ones are numbered "0", "1", ... from left to right.
//
// Patterns are built from a constructor string, "https://*.example.com/*", whose parts
// are split as a URL's are (with an optional base URL for the parts it leaves out), or
// from a UrlPatternInit that gives components one by one. A pattern built from a string
// that gives a hostname but no port matches only the default port: "https://a.com/*"
// matches "https://a.com:443/x" (the URL parser drops 443) but not "https://a.com:8443/x".
//
// Failure. Building a pattern fails with an Error when its text is malformed, when fixed
// text cannot occur in that component of any URL ("exa mple.com" as a host), when a
// regular-expression group is invalid, or when it uses a regular-expression feature that
// this implementation does not provide (lookbehind, named groups, "\p{...}", class set
// operations; see below). Nothing throws and nothing aborts. Matching never fails: a URL
// either matches or does not. The overloads that take text report an Error when that text
// is not a URL (or the init dictionary does not describe one); the standard answers
// "no match" there, and callers that only need that answer can treat the Error as false.
//
// Regular expressions. Groups like "(\\d+)" are JavaScript regular expressions (with the
// "v" flag) in the standard. Here they are checked against that grammar and then run on
// RE2, which matches in time linear in the input whatever the expression. Supported:
// alternatives, classes with ranges and \d \s \w, quantifiers (greedy and lazy, counted
// up to 1000), non-capturing groups, anchors, word boundaries. Refused at build time with
// an Error: lookahead, lookbehind and backreferences (no linear-time matcher can run
// them), named groups and named backreferences, Unicode property escapes, nested classes
// and class set operations, inline modifiers, non-ASCII code points inside a class.
// Matching works on the bytes of the canonical component, which is ASCII for every URL the
// parser produces, so bytes and code points agree. Components whose patterns hold fixed
// text and at most one wildcard (each part of "https://*.example.com/*") are matched
// without a regular expression. No input is too long to match, and an optional group
// that could only match "" is left unmatched, as in JavaScript.
//
// A UrlPattern is immutable and cheap to copy; it may be used from several threads at
// once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/result.h"
#include "corvane/url/url.h"

namespace corvane::url {

// Components given one by one. For a pattern, each is pattern text ("/*", ":id"); for an
// input to match, each is the component's plain value. base_url fills in the components
// that come before the first one given (a base "https://a.com/x/" and pathname "y" make
// protocol "https", hostname "a.com", port "" and pathname "/x/y"). Write it with
// designated initializers: UrlPatternInit{.hostname = "*.a.com", .pathname = "/*"}.
struct UrlPatternInit {
  std::optional<std::string> protocol = std::nullopt;
  std::optional<std::string> username = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::optional<std::string> hostname = std::nullopt;
  std::optional<std::string> port = std::nullopt;
  std::optional<std::string> pathname = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> hash = std::nullopt;
  std::optional<std::string> base_url = std::nullopt;

  bool operator==(const UrlPatternInit&) const = default;
};

struct UrlPatternOptions {
  // Compare pathname, search and hash without regard to ASCII case.
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;  // the component of the input, canonicalized
  // Group name and what it matched, in pattern order; nullopt for a group that did not
  // take part in the match (an optional group that was skipped).
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  // The value of a group, or nullptr when the pattern has no group of that name.
  const std::optional<std::string>* group(std::string_view name) const;
};

// What was matched: a URL string (and its base), or an init dictionary.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

namespace pattern {
struct CompiledPattern;
}

class UrlPattern {
 public:
  // From a constructor string such as "https://*.example.com/*". Without base_url the
  // string must give a protocol.
  static Result<UrlPattern> create(std::string_view constructor_string,
                                   std::optional<std::string_view> base_url = {},
                                   UrlPatternOptions options = {});
  // From components given one by one; absent components are "*".
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  // The normalized pattern text of each component ("*" for one that matches anything).
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  // True when any component has a regular-expression group.
  bool has_regexp_groups() const;

  bool test(const Url& url) const;
  // Error when `input` (resolved against `base`) is not a URL.
  Result<bool> test(std::string_view input, std::optional<std::string_view> base = {}) const;
  // Error when the dictionary does not describe a URL (a component that no URL can have,
  // or a base_url that does not parse).
  Result<bool> test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(const Url& url) const;
  Result<std::optional<UrlPatternResult>> exec(std::string_view input,
                                               std::optional<std::string_view> base = {}) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input) const;

 private:
  explicit UrlPattern(std::shared_ptr<const pattern::CompiledPattern> compiled);

  std::shared_ptr<const pattern::CompiledPattern> compiled_;
};

}  // namespace corvane::url
