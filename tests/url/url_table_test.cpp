// The URL behaviour the program depends on, as one table: host names lower-cased and
// internationalized, default ports dropped, credentials, URLs without a host, dot
// segments (also percent-encoded ones) and the normalised serialization.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/url/url.h"

namespace corvane::url {
namespace {

struct Case {
  const char* input;
  const char* base;  // nullptr: none
  const char* href;  // nullptr: parsing fails
  const char* host = "";
  const char* pathname = "";
  const char* port = "";
  const char* username = "";
  const char* password = "";
  const char* origin = "";
};

const Case kCases[] = {
    // Scheme and host are lower-cased; the default port disappears, others stay.
    {"HTTPS://Corvane.APP/Start", nullptr, "https://corvane.app/Start", "corvane.app", "/Start", "",
     "", "", "https://corvane.app"},
    {"https://corvane.app:443/x", nullptr, "https://corvane.app/x", "corvane.app", "/x", "", "", "",
     "https://corvane.app"},
    {"https://corvane.app:0443/x", nullptr, "https://corvane.app/x", "corvane.app", "/x", "", "",
     "", "https://corvane.app"},
    {"https://corvane.app:8443/x", nullptr, "https://corvane.app:8443/x", "corvane.app:8443", "/x",
     "8443", "", "", "https://corvane.app:8443"},
    {"http://corvane.app:80", nullptr, "http://corvane.app/", "corvane.app", "/", "", "", "",
     "http://corvane.app"},
    {"http://corvane.app:443/", nullptr, "http://corvane.app:443/", "corvane.app:443", "/", "443",
     "", "", "http://corvane.app:443"},
    {"https://corvane.app", nullptr, "https://corvane.app/", "corvane.app", "/", "", "", "",
     "https://corvane.app"},
    // User name and password are kept (encoded) and stay out of the origin.
    {"https://Alice:s3cr et@corvane.app/", nullptr, "https://Alice:s3cr%20et@corvane.app/",
     "corvane.app", "/", "", "Alice", "s3cr%20et", "https://corvane.app"},
    {"https://alice@corvane.app/", nullptr, "https://alice@corvane.app/", "corvane.app", "/", "",
     "alice", "", "https://corvane.app"},
    {"https://:pw@corvane.app/", nullptr, "https://:pw@corvane.app/", "corvane.app", "/", "", "",
     "pw", "https://corvane.app"},
    {"https://a@b@corvane.app/", nullptr, "https://a%40b@corvane.app/", "corvane.app", "/", "",
     "a%40b", "", "https://corvane.app"},
    // An empty user-information part leaves no credentials behind.
    {"https://@corvane.app/", nullptr, "https://corvane.app/", "corvane.app", "/", "", "", "",
     "https://corvane.app"},
    {"https://:@corvane.app/", nullptr, "https://corvane.app/", "corvane.app", "/", "", "", "",
     "https://corvane.app"},
    // No host at all.
    {"data:text/plain,Hello%20World", nullptr, "data:text/plain,Hello%20World", "",
     "text/plain,Hello%20World", "", "", "", "null"},
    {"about:blank", nullptr, "about:blank", "", "blank", "", "", "", "null"},
    {"ABOUT:BLANK", nullptr, "about:BLANK", "", "BLANK", "", "", "", "null"},
    // Dot segments, written plainly or percent-encoded.
    {"https://corvane.app/a/./b/../c", nullptr, "https://corvane.app/a/c", "corvane.app", "/a/c",
     "", "", "", "https://corvane.app"},
    {"https://corvane.app/a/%2e%2E/b", nullptr, "https://corvane.app/b", "corvane.app", "/b", "",
     "", "", "https://corvane.app"},
    {"https://corvane.app/a/.%2e/../../b/%2E", nullptr, "https://corvane.app/b/", "corvane.app",
     "/b/", "", "", "", "https://corvane.app"},
    {"https://corvane.app/../../etc", nullptr, "https://corvane.app/etc", "corvane.app", "/etc", "",
     "", "", "https://corvane.app"},
    {"https://corvane.app/a%2fb/..", nullptr, "https://corvane.app/", "corvane.app", "/", "", "",
     "", "https://corvane.app"},
    {"https://corvane.app\\a\\..\\b", nullptr, "https://corvane.app/b", "corvane.app", "/b", "", "",
     "", "https://corvane.app"},
    {"HTTPS://Project.Supabase.CO/auth/v1/./x/../authorize?a=1", nullptr,
     "https://project.supabase.co/auth/v1/authorize?a=1", "project.supabase.co",
     "/auth/v1/authorize", "", "", "", "https://project.supabase.co"},
    // Relative references against a base.
    {"../settings?tab=1#top", "https://corvane.app/app/main/index.html",
     "https://corvane.app/app/settings?tab=1#top", "corvane.app", "/app/settings", "", "", "",
     "https://corvane.app"},
    {"//cdn.corvane.app/x.js", "https://corvane.app/", "https://cdn.corvane.app/x.js",
     "cdn.corvane.app", "/x.js", "", "", "", "https://cdn.corvane.app"},
    // Spaces, tabs and newlines around and inside the input.
    {" \t https://corva\nne.app/p\ta th \x01", nullptr, "https://corvane.app/pa%20th",
     "corvane.app", "/pa%20th", "", "", "", "https://corvane.app"},
    // Internationalized and numeric hosts.
    {"https://B\xC3\xBC"
     "cher.de/",
     nullptr, "https://xn--bcher-kva.de/", "xn--bcher-kva.de", "/", "", "", "",
     "https://xn--bcher-kva.de"},
    {"http://0x7F.1:8080/", nullptr, "http://127.0.0.1:8080/", "127.0.0.1:8080", "/", "8080", "",
     "", "http://127.0.0.1:8080"},
    {"http://[0:0::1]/", nullptr, "http://[::1]/", "[::1]", "/", "", "", "", "http://[::1]"},
    // Failures.
    {"https://", nullptr, nullptr},
    {"https://corvane app/", nullptr, nullptr},
    {"https://corvane.app:65536/", nullptr, nullptr},
    {"https://corvane.app:12ab/", nullptr, nullptr},
    {"https://[::1/", nullptr, nullptr},
    {"https://user@/", nullptr, nullptr},
    {"corvane.app/start", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"http://1.2.3.256/", nullptr, nullptr},
    {"https://xn--a.\xC3\x9F/", nullptr, nullptr},
};

TEST(UrlTable, ParsesAsTheProgramExpects) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = c.base ? parse(c.input, std::string_view(c.base)) : parse(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.ok()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->username(), c.username);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->has_credentials(), *c.username != '\0' || *c.password != '\0');
  }
}

TEST(UrlTable, HostPresenceAndKinds) {
  Result<Url> data = parse("data:text/html,<p>hi</p>");
  ASSERT_TRUE(data.ok());
  EXPECT_FALSE(data->has_host());
  EXPECT_TRUE(data->has_opaque_path());
  EXPECT_FALSE(data->is_special());

  Result<Url> blank = parse("about:blank");
  ASSERT_TRUE(blank.ok());
  EXPECT_FALSE(blank->has_host());

  Result<Url> file = parse("file:///home/me/a.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->has_host());
  EXPECT_TRUE(file->has_empty_host());
  EXPECT_EQ(file->origin(), "null");

  Result<Url> https = parse("https://corvane.app:8443/");
  ASSERT_TRUE(https.ok());
  EXPECT_TRUE(https->has_host());
  EXPECT_TRUE(https->is_special());
  EXPECT_EQ(https->port_number(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(https->scheme(), "https");
  EXPECT_EQ(https->protocol(), "https:");

  Result<Url> default_port = parse("https://corvane.app:443/");
  ASSERT_TRUE(default_port.ok());
  EXPECT_EQ(default_port->port_number(), std::nullopt);
}

TEST(UrlTable, NullAndEmptyQueryAndFragmentDiffer) {
  Result<Url> none = parse("https://corvane.app/p");
  Result<Url> empty = parse("https://corvane.app/p?#");
  Result<Url> full = parse("https://corvane.app/p?a=1#f");
  ASSERT_TRUE(none.ok() && empty.ok() && full.ok());
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);
  EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->href(), "https://corvane.app/p?#");
  EXPECT_EQ(full->search(), "?a=1");
  EXPECT_EQ(full->hash(), "#f");
  EXPECT_EQ(full->href_without_fragment(), "https://corvane.app/p?a=1");
  EXPECT_EQ(full->pathname_view(), "/p");
}

TEST(UrlTable, DefaultConstructedUrlIsEmpty) {
  const Url url;
  EXPECT_EQ(url.href(), "");
  EXPECT_EQ(url.protocol(), "");
  EXPECT_EQ(url.host(), "");
  EXPECT_EQ(url.pathname(), "");
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.hash(), "");
  EXPECT_EQ(url.query(), std::nullopt);
  EXPECT_EQ(url.origin(), "null");
  EXPECT_FALSE(url.has_host());
  EXPECT_FALSE(url.has_credentials());
}

TEST(UrlTable, BaseThatFailsMakesTheParseFail) {
  EXPECT_FALSE(parse("/x", std::string_view("not a url")).ok());
  EXPECT_FALSE(can_parse("x"));
  Result<Url> base = parse("https://corvane.app/a/b");
  ASSERT_TRUE(base.ok());
  EXPECT_TRUE(can_parse("c", &*base));
}

}  // namespace
}  // namespace corvane::url
