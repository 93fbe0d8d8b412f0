// The public pieces other code canonicalizes with: percent-encode sets, the special
// schemes, the parser with a state override, the record and its serializer.
#include <gtest/gtest.h>

#include <string>

#include "corvane/url/url.h"

namespace corvane::url {
namespace {

TEST(PercentEncode, EachSetAddsItsCharacters) {
  // The printable ASCII characters each set encodes, beyond C0 controls and non-ASCII.
  struct {
    EncodeSet set;
    const char* encoded;
  } const cases[] = {
      {EncodeSet::c0_control, ""},
      {EncodeSet::fragment, " \"<>`"},
      {EncodeSet::query, " \"#<>"},
      {EncodeSet::special_query, " \"#'<>"},
      {EncodeSet::path, " \"#<>?^`{}"},
      {EncodeSet::userinfo, " \"#/:;<=>?@[\\]^`{|}"},
      {EncodeSet::component, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
      {EncodeSet::form, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"},
  };
  for (const auto& c : cases) {
    std::string encoded;
    for (int b = 0x20; b < 0x7F; ++b) {
      if (in_encode_set(static_cast<unsigned char>(b), c.set))
        encoded.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(encoded, c.encoded) << static_cast<int>(c.set);
    EXPECT_TRUE(in_encode_set(0x00, c.set));
    EXPECT_TRUE(in_encode_set(0x1F, c.set));
    EXPECT_TRUE(in_encode_set(0x7F, c.set));
    EXPECT_TRUE(in_encode_set(0x80, c.set));
    EXPECT_TRUE(in_encode_set(0xFF, c.set));
  }
}

TEST(PercentEncode, EncodesUtf8BytesAndDecodes) {
  EXPECT_EQ(percent_encode("a b\xC3\xA9", EncodeSet::path), "a%20b%C3%A9");
  EXPECT_EQ(percent_encode("a b+c", EncodeSet::form, /*space_as_plus=*/true), "a+b%2Bc");
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
  EXPECT_EQ(percent_decode("%c3%A9"), "\xC3\xA9");
}

TEST(Schemes, SpecialSchemesAndDefaultPorts) {
  for (const char* s : {"http", "https", "ws", "wss", "ftp", "file"})
    EXPECT_TRUE(is_special_scheme(s));
  for (const char* s : {"HTTP", "data", "about", "blob", "httpss", ""})
    EXPECT_FALSE(is_special_scheme(s));
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("gopher"), std::nullopt);
}

// How a URL pattern canonicalizes one component: a dummy record and a state override.
TEST(StateOverride, CanonicalizesSingleComponents) {
  UrlRecord hostname;
  hostname.scheme = "https";
  ASSERT_TRUE(basic_parse("Sub.Corvane.APP", hostname, ParserState::hostname).ok());
  EXPECT_EQ(serialize_host(*hostname.host), "sub.corvane.app");
  UrlRecord bad_hostname;
  bad_hostname.scheme = "https";
  EXPECT_FALSE(basic_parse("a b", bad_hostname, ParserState::hostname).ok());
  UrlRecord with_port;
  with_port.scheme = "https";
  EXPECT_FALSE(basic_parse("host:80", with_port, ParserState::hostname).ok());

  UrlRecord port;
  port.scheme = "https";
  ASSERT_TRUE(basic_parse("0443", port, ParserState::port).ok());
  EXPECT_EQ(port.port, std::nullopt);  // the default port
  ASSERT_TRUE(basic_parse("8443", port, ParserState::port).ok());
  EXPECT_EQ(port.port, 8443);
  EXPECT_FALSE(basic_parse("x", port, ParserState::port).ok());
  EXPECT_FALSE(basic_parse("70000", port, ParserState::port).ok());

  UrlRecord path;
  path.scheme = "https";
  ASSERT_TRUE(basic_parse("/a/./b/%2e%2e/c d", path, ParserState::path_start).ok());
  EXPECT_EQ(path.serialize_path(), "/a/c%20d");

  UrlRecord query;
  query.scheme = "https";
  query.query = std::string();
  ASSERT_TRUE(basic_parse("a=1 2'#", query, ParserState::query).ok());
  EXPECT_EQ(query.query, "a=1%202%27%23");

  UrlRecord fragment;
  fragment.fragment = std::string();
  ASSERT_TRUE(basic_parse("x <y>", fragment, ParserState::fragment).ok());
  EXPECT_EQ(fragment.fragment, "x%20%3Cy%3E");

  UrlRecord protocol;
  protocol.scheme = "http";
  ASSERT_TRUE(basic_parse("HTTPS:", protocol, ParserState::scheme_start).ok());
  EXPECT_EQ(protocol.scheme, "https");
  EXPECT_FALSE(basic_parse("1http:", protocol, ParserState::scheme_start).ok());
  // Special and non-special schemes do not trade places: the record stays as it was.
  ASSERT_TRUE(basic_parse("web+x:", protocol, ParserState::scheme_start).ok());
  EXPECT_EQ(protocol.scheme, "https");
}

TEST(Setters, BehaveLikeTheUrlApi) {
  Result<UrlRecord> record = basic_parse("https://corvane.app/a?q#f");
  ASSERT_TRUE(record.ok());
  record->set_host("example.com:99999");  // the host is set before the port fails
  EXPECT_EQ(record->serialize(), "https://example.com/a?q#f");
  record->set_port("8443abc");
  EXPECT_EQ(record->port, 8443);
  record->set_protocol("data");  // special to non-special is refused
  EXPECT_EQ(record->scheme, "https");
  record->set_username("a b");
  record->set_password("p:w");
  record->set_pathname("x/../y");
  record->set_search("?z=1");
  record->set_hash("");
  EXPECT_EQ(record->serialize(), "https://a%20b:p%3Aw@example.com:8443/y?z=1");
  EXPECT_FALSE(record->set_href("no scheme").ok());
  EXPECT_EQ(record->scheme, "https");  // unchanged by the failed set_href
}

TEST(Record, SerializerKeepsAPathThatLooksLikeAHost) {
  UrlRecord record;
  record.scheme = "web+demo";
  record.path = {"", "not-a-host", ""};
  EXPECT_EQ(record.serialize(), "web+demo:/.//not-a-host/");
  const Url url = Url::from_record(record);
  EXPECT_EQ(url.pathname(), "//not-a-host/");
  Result<Url> again = parse(url.href());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->pathname(), "//not-a-host/");
  EXPECT_EQ(again->record(), record);
}

TEST(Record, UrlGettersMatchTheRecord) {
  Result<UrlRecord> record = basic_parse("wss://u:p@[::1]:9000/a/b?c=d#e");
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->serialize(), "wss://u:p@[::1]:9000/a/b?c=d#e");
  EXPECT_EQ(record->serialize(true), "wss://u:p@[::1]:9000/a/b?c=d");
  const Url url = Url::from_record(*record);
  EXPECT_EQ(url.username_view(), "u");
  EXPECT_EQ(url.password_view(), "p");
  EXPECT_EQ(url.hostname_view(), "[::1]");
  EXPECT_EQ(url.host(), "[::1]:9000");
  EXPECT_EQ(url.port(), "9000");
  EXPECT_EQ(url.pathname(), "/a/b");
  EXPECT_EQ(url.search(), "?c=d");
  EXPECT_EQ(url.hash(), "#e");
  EXPECT_EQ(url.origin(), "wss://[::1]:9000");
  EXPECT_EQ(url.record(), *record);
}

TEST(Origin, BlobUsesTheInnerHttpUrl) {
  EXPECT_EQ(parse("blob:https://corvane.app:8443/uuid")->origin(), "https://corvane.app:8443");
  EXPECT_EQ(parse("blob:file:///x")->origin(), "null");
  EXPECT_EQ(parse("blob:not a url")->origin(), "null");
}

}  // namespace
}  // namespace corvane::url
