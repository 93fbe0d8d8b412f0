// The two remote URL patterns of the program's capability table, built the way the
// permission table builds them (from constructor strings), and the page URLs they must
// and must not admit. The permission check gives remote pages command access on exactly
// these answers, so every row here is a security decision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/url/pattern.h"

namespace corvane::url {
namespace {

constexpr const char* kOriginPattern = "https://corvane.app/*";
constexpr const char* kSubdomainPattern = "https://*.corvane.app/*";

struct PageCase {
  std::string url;
  bool origin;     // matches the origin pattern
  bool subdomain;  // matches the subdomain pattern
};

const std::vector<PageCase> kPages = {
    // The service domain itself, any path, query and fragment.
    {"https://corvane.app/app", true, false},
    {"https://corvane.app/", true, false},
    {"https://corvane.app", true, false},
    {"https://corvane.app/a/b/c?x=1&y=2#section", true, false},
    {"https://corvane.app/?", true, false},
    {"https://corvane.app/#", true, false},
    {"https://corvane.app/%2e%2e/x", true, false},
    {"https://CORVANE.APP/App", true, false},  // hosts compare as parsed: lower case
    {"https://user:secret@corvane.app/", true, false},
    // Default port written out (the parser drops it) vs any other port.
    {"https://corvane.app:443/app", true, false},
    {"https://corvane.app:0443/app", true, false},
    {"https://corvane.app:8443/app", false, false},
    {"https://corvane.app:80/app", false, false},
    {"https://corvane.app:1/", false, false},
    // Subdomains: one or more labels, then ".", then the service domain.
    {"https://www.corvane.app/", false, true},
    {"https://a.b.c.corvane.app/x?y#z", false, true},
    {"https://WWW.Corvane.App/app", false, true},
    {"https://www.corvane.app:443/", false, true},
    {"https://www.corvane.app:8443/", false, false},
    // Other schemes.
    {"http://corvane.app/app", false, false},
    {"http://www.corvane.app/app", false, false},
    {"http://corvane.app:443/app", false, false},
    {"wss://corvane.app/", false, false},
    {"corvane://corvane.app/", false, false},
    {"file:///corvane.app/", false, false},
    // Look-alikes: the domain as a suffix without a full stop, as a prefix, in the path,
    // in the query, in the fragment, in the user info.
    {"https://evilcorvane.app/", false, false},
    {"https://evil-corvane.app/", false, false},
    {"https://corvane.app.evil.com/", false, false},
    {"https://www.corvane.app.evil.com/", false, false},
    {"https://corvane.apps/", false, false},
    {"https://corvane.app./", false, false},
    {"https://evil.com/corvane.app", false, false},
    {"https://evil.com/https://corvane.app/", false, false},
    {"https://evil.com/?next=https://corvane.app/", false, false},
    {"https://evil.com/#https://corvane.app/", false, false},
    {"https://corvane.app@evil.com/", false, false},
    {"https://corvane.app:443@evil.com/", false, false},
    {"https://www.corvane.app@evil.com/", false, false},
    {"https://evil.com\\@corvane.app/", false, false},
    {"https://corvane.app%2eevil.com/", false, false},
    {"https://[::1]/", false, false},
    {"https://127.0.0.1/", false, false},
};

UrlPattern build(const char* text) {
  Result<UrlPattern> pattern = UrlPattern::create(text);
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern ? "" : pattern.error().message);
  return pattern.value();
}

TEST(ProgramPatterns, BuildFromConstructorStrings) {
  const UrlPattern origin = build(kOriginPattern);
  EXPECT_EQ(origin.protocol(), "https");
  EXPECT_EQ(origin.username(), "*");
  EXPECT_EQ(origin.password(), "*");
  EXPECT_EQ(origin.hostname(), "corvane.app");
  EXPECT_EQ(origin.port(), "");  // a hostname without a port means the default port
  EXPECT_EQ(origin.pathname(), "/*");
  EXPECT_EQ(origin.search(), "*");
  EXPECT_EQ(origin.hash(), "*");
  const UrlPattern subdomain = build(kSubdomainPattern);
  EXPECT_EQ(subdomain.hostname(), "*.corvane.app");
  EXPECT_EQ(subdomain.port(), "");
  EXPECT_EQ(subdomain.pathname(), "/*");
}

TEST(ProgramPatterns, PageUrls) {
  const UrlPattern origin = build(kOriginPattern);
  const UrlPattern subdomain = build(kSubdomainPattern);
  for (const PageCase& page : kPages) {
    Result<Url> url = parse(page.url);
    ASSERT_TRUE(url.ok()) << page.url << ": " << url.error().message;
    EXPECT_EQ(origin.test(url.value()), page.origin) << page.url << " (" << url->href() << ")";
    EXPECT_EQ(subdomain.test(url.value()), page.subdomain)
        << page.url << " (" << url->href() << ")";
  }
}

TEST(ProgramPatterns, SubdomainGroupIsTheLabels) {
  const UrlPattern subdomain = build(kSubdomainPattern);
  Result<Url> url = parse("https://a.b.corvane.app/x");
  ASSERT_TRUE(url.ok());
  const std::optional<UrlPatternResult> result = subdomain.exec(url.value());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result->hostname.group("0"), "a.b");
  EXPECT_EQ(*result->pathname.group("0"), "x");
}

}  // namespace
}  // namespace corvane::url
