// Host parsing: IPv4 forms, IPv6 compression and embedded IPv4, opaque hosts, forbidden
// code points, and domain to ASCII including its strict mode.
#include <gtest/gtest.h>

#include "corvane/url/url.h"

namespace corvane::url {
namespace {

TEST(Ipv4, NumberForms) {
  struct {
    const char* input;
    const char* expected;  // nullptr: failure
  } const cases[] = {
      {"192.168.0.1", "192.168.0.1"},
      {"0xC0.0250.0.1", "192.168.0.1"},  // hex and octal parts
      {"0xc0a80001", "192.168.0.1"},     // one number fills all four bytes
      {"192.168.1", "192.168.0.1"},      // the last number fills two bytes
      {"127.1", "127.0.0.1"},
      {"0x", "0.0.0.0"},
      {"1.2.3.4.", "1.2.3.4"},  // one trailing dot is allowed
      {"4294967295", "255.255.255.255"},
      {"4294967296", nullptr},
      {"1.2.3.256", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.4.5", nullptr},
      {"09.1.1.1", nullptr},  // 9 is not an octal digit
      {"1..2", nullptr},
      {"99999999999999999999999999999999", nullptr},  // no overflow into a valid value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Ipv4Address> address = parse_ipv4(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(address.ok());
    } else {
      ASSERT_TRUE(address.ok()) << address.error().message;
      EXPECT_EQ(serialize_ipv4(address->value), c.expected);
    }
  }
}

TEST(Ipv4, EndsInANumberDecidesIpv4) {
  EXPECT_TRUE(ends_in_a_number("a.1"));
  EXPECT_TRUE(ends_in_a_number("a.0x1f."));
  EXPECT_TRUE(ends_in_a_number("a.0x"));
  EXPECT_FALSE(ends_in_a_number("a.0x1g"));
  EXPECT_FALSE(ends_in_a_number("1.a"));
  EXPECT_FALSE(ends_in_a_number("."));
  // So "a.1" is parsed as IPv4 and fails, while "1.a" is a domain.
  EXPECT_FALSE(parse_host("a.1").ok());
  EXPECT_TRUE(parse_host("1.a").ok());
}

TEST(Ipv6, ParseAndSerialize) {
  struct {
    const char* input;
    const char* expected;  // nullptr: failure
  } const cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longer run of zeros is compressed
      {"1:0:0:2:3:0:0:4", "1::2:3:0:0:4"},     // equal runs: the first one
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero stays
      {"ABCD:EF01::", "abcd:ef01::"},
      {"::ffff:192.168.0.1", "::ffff:c0a8:1"},
      {"::127.0.0.1", "::7f00:1"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
      {"::1.2.3", nullptr},
      {"::1.2.3.04", nullptr},  // leading zero in the IPv4 part
      {"::256.0.0.1", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1::2::3", nullptr},
      {":1::", nullptr},
      {"1:", nullptr},
      {"12345::", nullptr},
      {"g::", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Ipv6Address> address = parse_ipv6(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(address.ok()) << serialize_ipv6(address->pieces);
    } else {
      ASSERT_TRUE(address.ok()) << address.error().message;
      EXPECT_EQ(serialize_ipv6(address->pieces), c.expected);
    }
  }
}

TEST(HostParser, KindsOfHost) {
  Result<Host> domain = parse_host("ExAmple.COM");
  ASSERT_TRUE(domain.ok());
  EXPECT_EQ(std::get<Domain>(*domain).ascii, "example.com");

  Result<Host> ipv6 = parse_host("[::1]");
  ASSERT_TRUE(ipv6.ok());
  EXPECT_EQ(serialize_host(*ipv6), "[::1]");

  Result<Host> opaque = parse_host("ExA%41mple", /*is_opaque=*/true);
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(std::get<OpaqueHost>(*opaque).value, "ExA%41mple");  // kept as written

  Result<Host> decoded = parse_host("ex%41mple.com");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(serialize_host(*decoded), "example.com");  // percent-decoded first

  EXPECT_TRUE(std::holds_alternative<EmptyHost>(*parse_host("", true)));
  EXPECT_FALSE(parse_host("").ok());
  EXPECT_FALSE(parse_host("[::1").ok());
  EXPECT_FALSE(parse_host("a b").ok());
  EXPECT_FALSE(parse_host("a%20b").ok());  // decoded to a forbidden space
  EXPECT_FALSE(parse_host("a<b", true).ok());
  EXPECT_FALSE(parse_host("%zz").ok());  // '%' is forbidden in a domain
}

TEST(DomainToAscii, UrlStandardOptions) {
  struct {
    const char* input;
    const char* expected;  // nullptr: failure
  } const cases[] = {
      {"EXAMPLE.com", "example.com"},
      {"xn--a", "xn--a"},  // ASCII domains are only lower-cased
      {"B\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de"},
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},   // nontransitional: ß is kept
      {"\xE2\x99\xA5.net", "xn--g6h.net"},  // a symbol IDNA2008 alone would refuse
      {"-\xE2\x80\xA0", "xn----xhn"},       // CheckHyphens is off
      {"a\xE2\x80\xA0--", "xn--a---kp0a"},
      {"x\xE3\x80\x82y\xEF\xBC\x8Ez", "x.y.z"},  // ideographic and fullwidth full stops
      {"\xD9\x8A"
       "a",
       nullptr},                          // Bidi rule
      {"\xE2\x80\x8D.example", nullptr},  // joiner without context
      {"\xEF\xBF\xBD.com", nullptr},      // U+FFFD
      {"\xFF.com", nullptr},              // ill-formed UTF-8 reads as U+FFFD
      {"\xC2\xAD", nullptr},              // maps to nothing: empty host
      // A symbol IDNA2008 refuses next to ß: ß survives the fallback processing.
      {"\xE1\x9A\xAD.\xF0\x9D\x8C\xA0\xC3\x9F\xF0\x96\xAB\xB1", "xn--hwe.xn--zca4946pblnc"},
      // Mappings newer than libidn2's tables: Georgian capitals, U+1E9E, ignored fillers.
      {"\xE1\x82\xBA.\xCF\x82", "xn--ilj.xn--3xa"},
      {"\xE1\xBA\x9E.com", "xn--zca.com"},
      {"a\xE3\x85\xA4"
       "b.\xC3\xA9",
       "ab.xn--9ca"},
      {"a\xC2\xAD"
       "b.\xC3\xA9",
       "ab.xn--9ca"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<std::string> ascii = domain_to_ascii(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ascii.ok()) << *ascii;
    } else {
      ASSERT_TRUE(ascii.ok()) << ascii.error().message;
      EXPECT_EQ(*ascii, c.expected);
    }
  }
}

TEST(DomainToAscii, LongLabelsAreNotLimited) {
  // 70 code points with a non-ASCII one at the end: longer than DNS allows, which the URL
  // Standard does not check.
  std::string label(69, 'a');
  label += "\xC3\xA9";
  Result<std::string> ascii = domain_to_ascii(label + ".com");
  ASSERT_TRUE(ascii.ok()) << ascii.error().message;
  EXPECT_EQ(ascii->substr(0, 4), "xn--");
  EXPECT_EQ(ascii->substr(ascii->size() - 4), ".com");
  // Same text decodes back: encoding it again gives the same label.
  Result<std::string> again = domain_to_ascii(*ascii + ".\xC3\xA9");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, *ascii + ".xn--9ca");
}

TEST(DomainToAscii, StrictModeChecksDnsRules) {
  EXPECT_TRUE(domain_to_ascii("example.com", true).ok());
  EXPECT_TRUE(domain_to_ascii("B\xC3\xBC"
                              "cher.de",
                              true)
                  .ok());
  EXPECT_FALSE(domain_to_ascii("-x.com", true).ok());
  EXPECT_FALSE(domain_to_ascii("ab--c.com", true).ok());
  EXPECT_FALSE(domain_to_ascii("a_b.com", true).ok());
  EXPECT_FALSE(domain_to_ascii(std::string(64, 'a') + ".com", true).ok());
  EXPECT_FALSE(domain_to_ascii("a..b", true).ok());
  EXPECT_TRUE(domain_to_ascii("a_b.com", false).ok());
}

}  // namespace
}  // namespace corvane::url
