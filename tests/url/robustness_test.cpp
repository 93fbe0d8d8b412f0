// The parser must never crash, read outside its input or loop, whatever it is given.
// These tests feed it generated and hostile input (run them under the sanitizer build)
// and check the invariants every successful parse keeps: the serialization parses back
// to itself, and the getters are slices of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corvane/url/url.h"
#include "parser/fast_path.h"

namespace corvane::url {
namespace {

// Pieces that steer the parser into each of its states, plus raw bytes.
const char* const kPieces[] = {
    "http:",
    "https:",
    "file:",
    "ws:",
    "sc:",
    "data:",
    "a:",
    "/",
    "//",
    "\\",
    "?",
    "#",
    "@",
    ":",
    "[",
    "]",
    "::",
    ".",
    "..",
    "%2e",
    "%2E%2e",
    "%",
    "%41",
    "%zz",
    "C:",
    "C|",
    "0x",
    "08",
    "255",
    "256",
    "1.2.3.4",
    "[::1]",
    "[1:2::3:4]",
    "[::ffff:1.2.3.4]",
    "localhost",
    "xn--",
    "xn--zca",
    "example.com",
    "\xC3\x9F",
    "\xE2\x80\x8D",
    "\xD9\x8A",
    "\xEF\xBC\x8E",
    "\xE2\x99\xA5",
    "-",
    "\t",
    "\n",
    " ",
    "\x01",
    "\x7F",
    "\xFF",
    "\xC3",
    "\xED\xA0\x80",
    "a",
    "Z",
    "9",
    "65535",
    "65536",
    "user:pass@",
    "@@",
    "?q=1",
    "#frag",
    "'",
    "\"",
    "<",
    "^",
    "|",
};

std::string random_input(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> count(0, 12);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  const std::size_t n = count(rng);
  for (std::size_t i = 0; i < n; ++i) {
    if (rng() % 8 == 0) {
      out.push_back(static_cast<char>(byte(rng)));
    } else {
      out += kPieces[piece(rng)];
    }
  }
  return out;
}

void check_invariants(const Url& url) {
  const std::string& href = url.href();
  ASSERT_TRUE(href.starts_with(std::string(url.scheme()) + ":"));
  EXPECT_NE(href.find(url.pathname()), std::string::npos);
  Result<Url> again = parse(href);
  ASSERT_TRUE(again.ok()) << href;
  EXPECT_EQ(again->href(), href);
  EXPECT_EQ(again->pathname(), url.pathname());
  EXPECT_EQ(again->host(), url.host());
}

// Every getter of `actual` answers what `expected`'s does.
void expect_same_url(const Url& actual, const Url& expected) {
  EXPECT_EQ(actual.href(), expected.href());
  EXPECT_EQ(actual.scheme(), expected.scheme());
  EXPECT_EQ(actual.username_view(), expected.username_view());
  EXPECT_EQ(actual.password_view(), expected.password_view());
  EXPECT_EQ(actual.host(), expected.host());
  EXPECT_EQ(actual.hostname_view(), expected.hostname_view());
  EXPECT_EQ(actual.port_number(), expected.port_number());
  EXPECT_EQ(actual.pathname_view(), expected.pathname_view());
  EXPECT_EQ(actual.query(), expected.query());
  EXPECT_EQ(actual.fragment(), expected.fragment());
  EXPECT_EQ(actual.origin(), expected.origin());
  EXPECT_EQ(actual.has_host(), expected.has_host());
  EXPECT_EQ(actual.has_empty_host(), expected.has_empty_host());
  EXPECT_EQ(actual.is_special(), expected.is_special());
  EXPECT_EQ(actual.has_opaque_path(), expected.has_opaque_path());
  EXPECT_EQ(actual.has_credentials(), expected.has_credentials());
}

TEST(Robustness, GeneratedInputs) {
  std::mt19937 rng(20240611);
  Result<Url> http_base = parse("http://user:pw@example.com:8080/dir/file?q#f");
  Result<Url> file_base = parse("file:///C:/dir/file");
  Result<Url> opaque_base = parse("data:text/plain,x");
  Result<Url> sc_base = parse("sc://host/a/b");
  ASSERT_TRUE(http_base.ok() && file_base.ok() && opaque_base.ok() && sc_base.ok());
  const Url* bases[] = {nullptr, &*http_base, &*file_base, &*opaque_base, &*sc_base};
  for (int i = 0; i < 30000; ++i) {
    const std::string input = random_input(rng);
    const Url* base = bases[static_cast<std::size_t>(i) % std::size(bases)];
    Result<Url> url = parse(input, base);
    if (url.ok()) {
      SCOPED_TRACE(input);
      check_invariants(*url);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The shortcut for plain http(s) URLs must build exactly what the state machine builds,
// and must leave alone whatever it cannot handle.
TEST(Robustness, ShortcutAgreesWithTheStateMachine) {
  const char* const hosts[] = {"example.com", "EXAMPLE.com", "a",     "a.b.c",   "1.2.3.4",
                               "0x1",         "a.0x",        "x_y-z", "xn--zca", ".",
                               "a..b",        "a.1.",        "[::1]", ""};
  const char* const ports[] = {"",      ":",      ":80",    ":443", ":0443",       ":21",
                               ":8080", ":65535", ":65536", ":8a",  ":99999999999"};
  const char* const paths[] = {"",       "/",       "/a/b",     "/a/./b", "/a/../b",
                               "/%2e/x", "/.%2E",   "/a b/<c>", "/x//y/", "/{}^`",
                               "/a%2fb", "/.a/..b", "/%2e%2f"};
  const char* const tails[] = {"", "?", "?q=1 2'\"", "#", "#f <g>", "?a#b", "?#", "@x", "\\y"};
  const char* const schemes[] = {"http://", "https://", "HTTPS://", "hTtP://", "http:/",
                                 "ws://",   "WSS://",   "ftp://",   "file://", "wss:"};
  std::mt19937 rng(5);
  auto pick = [&rng](const auto& list) { return list[rng() % std::size(list)]; };
  for (int i = 0; i < 20000; ++i) {
    const std::string input =
        std::string(pick(schemes)) + pick(hosts) + pick(ports) + pick(paths) + pick(tails);
    SCOPED_TRACE(input);
    Result<UrlRecord> fast = basic_parse(input);
    Result<UrlRecord> slow = detail::basic_parse_without_shortcut(input, nullptr);
    ASSERT_EQ(fast.ok(), slow.ok());
    if (fast.ok()) {
      ASSERT_EQ(*fast, *slow);
    }
    // parse() writes the serialization and its offsets straight from the input.
    Result<Url> direct = parse(input);
    ASSERT_EQ(direct.ok(), slow.ok());
    if (!direct.ok()) continue;
    expect_same_url(*direct, Url::from_record(*slow));
  }
}

// parse() writes the serialization as it goes and copies parts of a base URL's
// serialization; the record the state machine fills must give the same URL.
TEST(Robustness, DirectWritingAgreesWithTheRecord) {
  const char* const base_texts[] = {"http://user:pw@example.com:8080/dir/file?q#f",
                                    "https://h/a/b/c",
                                    "file:///C:/dir/file?q",
                                    "file://host/x/y",
                                    "data:text/plain,x?q#f",
                                    "sc://host/a/b",
                                    "sc:/.//p/q",
                                    "sc:/a/b?q",
                                    "http://[::1]:81/"};
  std::vector<std::pair<Url, UrlRecord>> bases;
  for (const char* text : base_texts) {
    Result<Url> url = parse(text);
    Result<UrlRecord> record = detail::basic_parse_without_shortcut(text, nullptr);
    ASSERT_TRUE(url.ok() && record.ok()) << text;
    bases.emplace_back(*url, *record);
  }
  std::mt19937 rng(314);
  for (int i = 0; i < 40000; ++i) {
    const std::string input = random_input(rng);
    const std::size_t pick = static_cast<std::size_t>(i) % (bases.size() + 1);
    const Url* base = pick < bases.size() ? &bases[pick].first : nullptr;
    const UrlRecord* base_record = pick < bases.size() ? &bases[pick].second : nullptr;
    SCOPED_TRACE(input);
    SCOPED_TRACE(base != nullptr ? base->href() : "no base");
    Result<Url> direct = detail::parse_without_shortcut(input, base);
    Result<UrlRecord> record = detail::basic_parse_without_shortcut(input, base_record);
    ASSERT_EQ(direct.ok(), record.ok());
    if (!direct.ok()) continue;
    expect_same_url(*direct, Url::from_record(*record));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(Robustness, GeneratedSetterValues) {
  std::mt19937 rng(77);
  const char* const starts[] = {"https://u:p@example.com:1/a?b#c",
                                "file:///C:/x",
                                "sc://h/p",
                                "sc:opaque?q#f",
                                "sc:/.//p",
                                "http://[::1]/"};
  for (int i = 0; i < 6000; ++i) {
    Result<UrlRecord> record = basic_parse(starts[static_cast<std::size_t>(i) % std::size(starts)]);
    ASSERT_TRUE(record.ok());
    const std::string value = random_input(rng);
    switch (i % 9) {
      case 0:
        record->set_protocol(value);
        break;
      case 1:
        record->set_username(value);
        break;
      case 2:
        record->set_password(value);
        break;
      case 3:
        record->set_host(value);
        break;
      case 4:
        record->set_hostname(value);
        break;
      case 5:
        record->set_port(value);
        break;
      case 6:
        record->set_pathname(value);
        break;
      case 7:
        record->set_search(value);
        break;
      default:
        record->set_hash(value);
        break;
    }
    const Url url = Url::from_record(*record);
    EXPECT_EQ(url.href(), record->serialize());
  }
}

TEST(Robustness, LargeAndDegenerateInputs) {
  // Long inputs must finish quickly and stay linear: many dot segments, '@' signs,
  // brackets, a huge port, a huge IPv4 number, long labels without ASCII to cut at.
  const std::string many_dots = "http://h/" + std::string(30000, '.') + [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "../";
    return s;
  }();
  EXPECT_TRUE(parse(many_dots).ok());
  EXPECT_FALSE(parse("http://" + std::string(20000, '@')).ok());
  EXPECT_TRUE(parse("http://" + std::string(20000, '@') + "h/").ok());
  EXPECT_FALSE(parse("http://h:" + std::string(10000, '9') + "/").ok());
  EXPECT_TRUE(parse("http://h:" + std::string(10000, '0') + "80/").ok());
  EXPECT_FALSE(parse("http://" + std::string(10000, '9') + "/").ok());
  EXPECT_FALSE(parse("http://[" + std::string(10000, ':') + "]/").ok());
  std::string umlauts;
  for (int i = 0; i < 5000; ++i) umlauts += "\xC3\xBC";
  EXPECT_FALSE(parse("http://" + umlauts + "/").ok());  // no safe place to cut the label
  std::string mixed;
  for (int i = 0; i < 2000; ++i) mixed += "a\xC3\xBC";
  Result<Url> long_label = parse("http://" + mixed + "/");
  ASSERT_TRUE(long_label.ok()) << long_label.error().message;
  EXPECT_TRUE(long_label->hostname().starts_with("xn--"));
  EXPECT_TRUE(parse(std::string(100000, 'a') + ":" + std::string(100000, 'b')).ok());
}

TEST(Robustness, EmbeddedNulAndIllFormedUtf8) {
  const std::string nul_host("http://a\0b/", 11);
  EXPECT_FALSE(parse(nul_host).ok());
  Result<Url> nul_path = parse(std::string("http://a/\0x\0", 12));  // trailing one trimmed
  ASSERT_TRUE(nul_path.ok());
  EXPECT_EQ(nul_path->pathname(), "/%00x");
  Result<Url> bad_utf8 = parse("http://a/\xFF\xC3?\xED\xA0\x80");
  ASSERT_TRUE(bad_utf8.ok());
  EXPECT_EQ(bad_utf8->pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(bad_utf8->search(), "?%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

}  // namespace
}  // namespace corvane::url
