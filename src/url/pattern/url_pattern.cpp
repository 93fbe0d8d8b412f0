// UrlPattern: the standard's "create" and "match" on top of the component compiler.
#include <array>
#include <charconv>

#include "corvane/url/pattern.h"
#include "parser/schemes.h"
#include "pattern/canonicalize.h"
#include "pattern/component.h"
#include "pattern/constructor_string_parser.h"
#include "pattern/init_processing.h"

namespace corvane::url {

namespace pattern {

// The member order is relied on elsewhere: compile() fills this struct by position, and
// components_of() lists the members in the order that ComponentValues uses. A new or moved member
// has to be changed in all of these places.
struct CompiledPattern {
  Component protocol;
  Component username;
  Component password;
  Component hostname;
  Component port;
  Component pathname;
  Component search;
  Component hash;
};

}  // namespace pattern

namespace {

using pattern::CompiledPattern;
using pattern::Component;

// The eight component values of an input, in component order.
using ComponentValues = std::array<std::string_view, 8>;

// Looks only at the first two characters, so that "[", "{[" and "\[" at the start all count as an
// IPv6 address in brackets. Text shorter than two characters never does.
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// Asks whether the compiled pattern can match at least one special scheme, not whether its text
// names one. "http{s}?" and "*" therefore count as special too.
bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (const detail::SpecialScheme& scheme : detail::kSpecialSchemes) {
    if (protocol.matches(scheme.name)) return true;
  }
  return false;
}

std::string describe(const UrlPatternInit& init) {
  std::string out = "{";
  const auto add = [&out](const char* name, const std::optional<std::string>& value) {
    if (!value) return;
    // The opening brace is one character, so a size above 1 means a field has already been written
    // and a separator is due.
    if (out.size() > 1) out += ", ";
    out += std::string(name) + ": \"" + *value + "\"";
  };
  add("protocol", init.protocol);
  add("username", init.username);
  add("password", init.password);
  add("hostname", init.hostname);
  add("port", init.port);
  add("pathname", init.pathname);
  add("search", init.search);
  add("hash", init.hash);
  add("baseURL", init.base_url);
  return out + "}";
}

Error invalid_pattern(const std::string& description, const std::string& why) {
  return make_error("The URL pattern " + description + " is not valid: " + why + ".");
}

// Turns the init into eight compiled components, or into an error that quotes `description`. The
// steps depend on each other: missing fields are filled before they are dereferenced, and the
// protocol is compiled before the pathname, whose rules depend on it. The first component that
// fails ends the work.
Result<std::shared_ptr<const CompiledPattern>> compile(const UrlPatternInit& init,
                                                       UrlPatternOptions options,
                                                       const std::string& description) {
  Result<UrlPatternInit> processed_result = pattern::process_init(init, pattern::InitType::pattern);
  if (!processed_result) return invalid_pattern(description, processed_result.error().message);
  UrlPatternInit& processed = processed_result.value();
  for (std::optional<std::string>* field :
       {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    // A field still unset after processing matches anything. This also makes the unchecked
    // dereferences below valid.
    if (!*field) *field = "*";
  }
  if (is_special_scheme(*processed.protocol)) {
    const std::optional<std::uint16_t> port = default_port(*processed.protocol);
    // A parsed URL does not report its scheme's default port, so the port value it is matched by
    // is empty. Protocol "https" with port "443" thus becomes an empty port pattern. This needs
    // the protocol text to be exactly a scheme name; "http{s}?" keeps its port as written.
    if (port && *processed.port == std::to_string(*port)) processed.port = std::string();
  }

  const pattern::ComponentOptions defaults = pattern::default_options();
  const auto component =
      [&](const char* name, const std::string& text, const pattern::EncodingCallback& encode,
          const pattern::ComponentOptions& component_options) -> Result<Component> {
    Result<Component> compiled = Component::compile(text, encode, component_options);
    if (!compiled) {
      return invalid_pattern(description, std::string("its ") + name + " \"" + text +
                                              "\": " + compiled.error().message);
    }
    return compiled;
  };

  Result<Component> protocol =
      component("protocol", *processed.protocol, pattern::canonicalize_protocol, defaults);
  if (!protocol) return protocol.error();
  Result<Component> username =
      component("username", *processed.username, pattern::canonicalize_username, defaults);
  if (!username) return username.error();
  Result<Component> password =
      component("password", *processed.password, pattern::canonicalize_password, defaults);
  if (!password) return password.error();
  // The encoding is chosen from the pattern text before compilation. Both branches are wrapped in
  // EncodingCallback because a function and a lambda need a common type in the conditional.
  const pattern::EncodingCallback hostname_encoding =
      hostname_pattern_is_ipv6_address(*processed.hostname)
          ? pattern::EncodingCallback(pattern::canonicalize_ipv6_hostname)
          : pattern::EncodingCallback(
                [](std::string_view value) { return pattern::canonicalize_hostname(value); });
  Result<Component> hostname =
      component("hostname", *processed.hostname, hostname_encoding, pattern::hostname_options());
  if (!hostname) return hostname.error();
  Result<Component> port = component(
      "port", *processed.port,
      [](std::string_view value) { return pattern::canonicalize_port(value); }, defaults);
  if (!port) return port.error();

  // Case-insensitive matching applies to the pathname, search and hash only; the five components
  // above were compiled with options that do not carry the caller's choice.
  pattern::ComponentOptions compile_options = defaults;
  compile_options.ignore_case = options.ignore_case;
  // Paths of special URLs have segments; other paths are opaque text.
  const bool special = protocol_component_matches_special_scheme(protocol.value());
  // Options and encoding have to switch together on `special`, so that a path split into segments
  // is also canonicalized as one.
  pattern::ComponentOptions path_options = special ? pattern::pathname_options() : defaults;
  path_options.ignore_case = options.ignore_case;
  Result<Component> pathname =
      component("pathname", *processed.pathname,
                special ? pattern::EncodingCallback(pattern::canonicalize_pathname)
                        : pattern::EncodingCallback(pattern::canonicalize_opaque_pathname),
                path_options);
  if (!pathname) return pathname.error();
  Result<Component> search =
      component("search", *processed.search, pattern::canonicalize_search, compile_options);
  if (!search) return search.error();
  Result<Component> hash =
      component("hash", *processed.hash, pattern::canonicalize_hash, compile_options);
  if (!hash) return hash.error();

  return std::make_shared<const CompiledPattern>(CompiledPattern{
      std::move(protocol.value()), std::move(username.value()), std::move(password.value()),
      std::move(hostname.value()), std::move(port.value()), std::move(pathname.value()),
      std::move(search.value()), std::move(hash.value())});
}

// The pointers refer into `p` and are valid only while it lives. Index i here must mean the same
// component as index i in ComponentValues and in the targets of exec_values().
std::array<const Component*, 8> components_of(const CompiledPattern& p) {
  return {&p.protocol, &p.username, &p.password, &p.hostname,
          &p.port,     &p.pathname, &p.search,   &p.hash};
}

bool test_values(const CompiledPattern& compiled, const ComponentValues& values) {
  const auto components = components_of(compiled);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i]->matches(values[i])) return false;
  }
  return true;
}

// Gives a result only when all eight components match; the first mismatch discards what was filled
// in so far. Values are copied into the result, so it stays usable after the URL behind the views
// is gone.
std::optional<UrlPatternResult> exec_values(const CompiledPattern& compiled,
                                            const ComponentValues& values,
                                            std::vector<UrlPatternInput> inputs) {
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  const std::array<UrlPatternComponentResult*, 8> targets = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  const auto components = components_of(compiled);
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::optional<pattern::GroupValues> groups = components[i]->match(values[i]);
    if (!groups) return std::nullopt;
    UrlPatternComponentResult& target = *targets[i];
    target.input = std::string(values[i]);
    const std::vector<std::string>& names = components[i]->group_names();
    target.groups.reserve(names.size());
    for (std::size_t g = 0; g < names.size(); ++g) {
      // Names and captured values are paired by index, so match() has to give a value for each
      // name, in the same order.
      target.groups.emplace_back(names[g], std::move((*groups)[g]));
    }
  }
  return result;
}

// Holds the component values of a parsed URL; the views point into the URL and `port`.
struct UrlValues {
  // The port is the one value written out as text here: 8080 fills four characters of port_text,
  // and a URL without a port number leaves the length 0. The largest port, 65535, needs five of
  // the eight characters, so the conversion cannot run out of room. As one view points into this
  // object's own buffer, `values` must not be used after the object is gone.
  explicit UrlValues(const Url& url) {
    if (const std::optional<std::uint16_t> number = url.port_number()) {
      const auto end =
          std::to_chars(port_text.data(), port_text.data() + port_text.size(), *number);
      port_length = static_cast<std::size_t>(end.ptr - port_text.data());
    }
    // An absent query or fragment is matched as empty text, the same as one that is present but
    // empty.
    values = {url.scheme(),
              url.username_view(),
              url.password_view(),
              url.hostname_view(),
              std::string_view(port_text.data(), port_length),
              url.pathname_view(),
              url.query().value_or(std::string_view()),
              url.fragment().value_or(std::string_view())};
  }
  std::array<char, 8> port_text{};
  std::size_t port_length = 0;
  ComponentValues values;
};

// All eight fields must be set, since they are dereferenced unchecked. The views point into
// `processed`, which has to outlive their use.
ComponentValues values_of(const UrlPatternInit& processed) {
  return {*processed.protocol, *processed.username, *processed.password, *processed.hostname,
          *processed.port,     *processed.pathname, *processed.search,   *processed.hash};
}

// The base is parsed first and has its own error message, so a caller can tell a bad base from a
// bad input. The parsed base lives only for the duration of this call.
Result<Url> parse_input(std::string_view input, std::optional<std::string_view> base) {
  if (!base) return parse(input);
  Result<Url> base_url = parse(*base);
  if (!base_url) {
    return make_error("\"" + std::string(*base) + "\" is not a valid base URL");
  }
  return parse(input, &base_url.value());
}

}  // namespace

// There are three outcomes: nullptr when no group has this name, a pointer to an empty optional
// when the group holds no value, and otherwise a pointer to its text. The pointer refers into this
// result's `groups`.
const std::optional<std::string>* UrlPatternComponentResult::group(std::string_view name) const {
  for (const auto& [group_name, value] : groups) {
    if (group_name == name) return &value;
  }
  return nullptr;
}

// Copies of a UrlPattern share one immutable compiled pattern, so copying does not compile again.
UrlPattern::UrlPattern(std::shared_ptr<const pattern::CompiledPattern> compiled)
    : compiled_(std::move(compiled)) {}

Result<UrlPattern> UrlPattern::create(std::string_view constructor_string,
                                      std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  const std::string description = "\"" + std::string(constructor_string) + "\"";
  Result<UrlPatternInit> init = pattern::parse_constructor_string(constructor_string);
  if (!init) return invalid_pattern(description, init.error().message);
  // Without a base there is nothing to supply a missing protocol, so a string such as "/books/:id"
  // is refused here, before any compilation.
  if (!base_url && !init->protocol) {
    return invalid_pattern(description, "it gives no protocol (scheme), and no base URL was given");
  }
  if (base_url) init->base_url = std::string(*base_url);
  Result<std::shared_ptr<const CompiledPattern>> compiled =
      compile(init.value(), options, description);
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(compiled.value()));
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  Result<std::shared_ptr<const CompiledPattern>> compiled = compile(init, options, describe(init));
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(compiled.value()));
}

// This accessor and the seven after it return references into the shared compiled pattern, so they
// stay valid only while some UrlPattern still holds it.
const std::string& UrlPattern::protocol() const {
  return compiled_->protocol.pattern_string();
}
const std::string& UrlPattern::username() const {
  return compiled_->username.pattern_string();
}
const std::string& UrlPattern::password() const {
  return compiled_->password.pattern_string();
}
const std::string& UrlPattern::hostname() const {
  return compiled_->hostname.pattern_string();
}
const std::string& UrlPattern::port() const {
  return compiled_->port.pattern_string();
}
const std::string& UrlPattern::pathname() const {
  return compiled_->pathname.pattern_string();
}
const std::string& UrlPattern::search() const {
  return compiled_->search.pattern_string();
}
const std::string& UrlPattern::hash() const {
  return compiled_->hash.pattern_string();
}

bool UrlPattern::has_regexp_groups() const {
  for (const Component* component : components_of(*compiled_)) {
    if (component->has_regexp_groups()) return true;
  }
  return false;
}

bool UrlPattern::test(const Url& url) const {
  // The temporary UrlValues lives until the end of the full expression, which keeps the port view
  // valid throughout the match. Storing only `.values` in a variable first would leave that view
  // dangling.
  return test_values(*compiled_, UrlValues(url).values);
}

// An input or base that cannot be parsed is an error, while false means a valid URL that did not
// match.
Result<bool> UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  Result<Url> url = parse_input(input, base);
  if (!url) return url.error();
  return test(url.value());
}

// The input's fields are processed as URL parts rather than as pattern text, and are then matched
// without being assembled into a URL.
Result<bool> UrlPattern::test(const UrlPatternInit& input) const {
  Result<UrlPatternInit> processed = pattern::process_init(input, pattern::InitType::url);
  if (!processed) return processed.error();
  return test_values(*compiled_, values_of(processed.value()));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return exec_values(*compiled_, UrlValues(url).values, {url.href()});
}

// An error means the text could not be parsed, and an empty optional means no match. `inputs`
// records the strings as the caller gave them, with the base second when there is one, whereas the
// Url overload records the serialized href.
Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    std::string_view input, std::optional<std::string_view> base) const {
  Result<Url> url = parse_input(input, base);
  if (!url) return url.error();
  std::vector<UrlPatternInput> inputs = {std::string(input)};
  if (base) inputs.emplace_back(std::string(*base));
  return exec_values(*compiled_, UrlValues(url.value()).values, std::move(inputs));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInit& input) const {
  Result<UrlPatternInit> processed = pattern::process_init(input, pattern::InitType::url);
  if (!processed) return processed.error();
  // The result records the caller's original init, not the processed copy that was matched.
  return exec_values(*compiled_, values_of(processed.value()), {input});
}

}  // namespace corvane::url
