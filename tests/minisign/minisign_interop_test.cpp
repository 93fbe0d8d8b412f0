// Signatures and keys exchanged with the real minisign tool, in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "corvane/minisign/minisign.h"
#include "support/test_process.h"

namespace corvane::minisign {
namespace {

using corvane::testing::read_file;
using corvane::testing::run_process;
using corvane::testing::TempDir;
using corvane::testing::write_file;

// Checks that the library and the minisign program agree on keys, signatures and comments, by
// letting each side read what the other wrote. A shared fixture runs the program once to make a
// key pair, a package and two signatures, and the tests load those files from its folder. Small
// helpers split a file into lines, alter one decoded byte and join the lines again, so that a case
// can damage one field alone. Altered inputs go through verify_base64() and, cut into pieces of
// many sizes, through StreamVerifier, and both must give the same verdict with the same text.
const std::string kMinisign = CORVANE_TEST_MINISIGN;

// A package with every byte value, so that no text handling can pass by accident.
std::string package_bytes() {
  // The first line is 16 bytes and the loops add 64 * 256 = 16384, so the package has 16400 bytes:
  // 128 full blocks of 128 bytes and a last one of 16. The byte at offset n, from 16 on, has the
  // value (n - 16) % 256.
  std::string data = "corvane package\n";
  for (int round = 0; round < 64; ++round) {
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  }
  return data;
}

// A line feed ends a line and does not open another, so "a\nb\n" gives two items, which the tests
// that count lines rely on. Carriage returns stay in the line they end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts back the line feed that lines_of() took from each line, so a file that ends in a line feed
// comes through both functions unchanged.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// One key pair made by `minisign -G -W`, a package, and minisign's own signatures of it.
class MinisignPeer : public ::testing::Test {
 protected:
  // Runs once for all the tests of the fixture, since the files are only read afterwards. Tests
  // that write into the folder use names of their own, such as ours.minisig, and must leave these
  // five files alone.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    // -W makes a key without a password. That is why the tests can load key.sec with std::nullopt,
    // and why the signing runs below have no password to ask for.
    auto generated =
        run_process({kMinisign, "-G", "-W", "-p", path("key.pub"), "-s", path("key.sec")});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    write_file(path("package.tar.gz"), package_bytes());
    // The trusted comment is fixed with -t because later tests compare it word for word. The
    // legacy signature below gets the tool's own comment, so no test may expect a certain text
    // there.
    auto prehashed =
        run_process({kMinisign, "-S", "-s", path("key.sec"), "-m", path("package.tar.gz"), "-x",
                     path("prehashed.minisig"), "-t", "corvane 7.1.0"});
    ASSERT_EQ(prehashed.exit_code, 0) << prehashed.err;
    auto legacy = run_process({kMinisign, "-S", "-l", "-s", path("key.sec"), "-m",
                               path("package.tar.gz"), "-x", path("legacy.minisig")});
    ASSERT_EQ(legacy.exit_code, 0) << legacy.err;
  }
  // Destroys the TempDir, which removes the folder and the key in it, as soon as the last test of
  // the fixture is done.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string path(const std::string& name) { return (dir_->path() / name).string(); }
  static std::string file(const std::string& name) { return read_file(path(name)); }

  // Static because googletest builds a new fixture object for each test, while the folder has to
  // outlive them all. It is a pointer so that the folder is made in SetUpTestSuite() and not
  // during static initialization.
  static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> MinisignPeer::dir_;

TEST_F(MinisignPeer, ToolSignaturesVerify) {
  const std::string pub = base64_encode(file("key.pub"));
  const std::string data = package_bytes();
  for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
    // The text after << is evaluated only when the expectation fails, so error() is asked for only
    // when there is an error to show.
    Status verified = verify_base64(pub, base64_encode(file(name)), as_bytes(data));
    EXPECT_TRUE(verified) << name << ": " << verified.error().message;
  }
  auto prehashed = Signature::from_file_text(file("prehashed.minisig"));
  ASSERT_TRUE(prehashed);
  EXPECT_EQ(prehashed->algorithm, Algorithm::prehashed);
  // This is the text given with -t at setup, without the "trusted comment: " prefix that the line
  // has in the file.
  EXPECT_EQ(prehashed->trusted_comment, "corvane 7.1.0");
  auto legacy = Signature::from_file_text(file("legacy.minisig"));
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->algorithm, Algorithm::legacy);
}

TEST_F(MinisignPeer, PublicKeyFileRoundTrips) {
  auto key = PublicKey::from_file_text(file("key.pub"));
  ASSERT_TRUE(key) << key.error().message;
  auto ours = lines_of(key->to_file_text());
  auto tools = lines_of(file("key.pub"));
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(ours[1], tools[1]);
  // The comment names the same id; the tool leaves out leading zeros, we always write 16
  // digits.
  const std::string prefix = "untrusted comment: minisign public key ";
  // rfind() with position 0 can match only at the very start, which makes it a test for a prefix.
  ASSERT_EQ(tools[0].rfind(prefix, 0), 0u);
  // Comparing numbers leaves leading zeros out of account: "A1" and "00000000000000A1" both read
  // as 161. Sixteen hex digits are 64 bits, so stoull() does not overflow.
  EXPECT_EQ(std::stoull(tools[0].substr(prefix.size()), nullptr, 16),
            std::stoull(key->key_id_hex(), nullptr, 16));
  EXPECT_EQ(ours[0], prefix + key->key_id_hex());
  EXPECT_EQ(key->key_id_hex().size(), 16u);
}

TEST_F(MinisignPeer, OurSignaturesVerifyWithTheTool) {
  auto secret = SecretKey::from_file_text(file("key.sec"), std::nullopt);
  ASSERT_TRUE(secret) << secret.error().message;
  auto tool_key = PublicKey::from_file_text(file("key.pub"));
  ASSERT_TRUE(tool_key);
  // The secret key file has to yield the same key id and public key as the separate public file;
  // otherwise the signatures made below would name a key that the tool does not have.
  EXPECT_EQ(secret->public_key(), *tool_key);

  const std::string data = package_bytes();
  const struct {
    Algorithm algorithm;
    std::vector<std::string> extra_flags;
  } cases[] = {
      {Algorithm::prehashed, {"-H"}},  // -H: the tool insists on a prehashed signature
      {Algorithm::legacy, {}},
  };
  // For each algorithm the same text is checked twice, by the tool from a file and by
  // verify_base64() from memory, so an error shared by our signer and our verifier would still
  // show up in the tool's answer.
  for (const auto& c : cases) {
    SignOptions options;
    options.algorithm = c.algorithm;
    // The tab is deliberate: a trusted comment may hold one, while line feeds and carriage returns
    // are refused. The tool's output is searched for the same text, tab included.
    options.trusted_comment = "timestamp:1700000000\tfile:package.tar.gz";
    auto text = sign(*secret, as_bytes(data), options);
    ASSERT_TRUE(text);
    write_file(path("ours.minisig"), *text);
    std::vector<std::string> argv = {
        kMinisign,           "-V", "-p", path("key.pub"), "-m", path("package.tar.gz"), "-x",
        path("ours.minisig")};
    argv.insert(argv.end(), c.extra_flags.begin(), c.extra_flags.end());
    auto checked = run_process(argv);
    EXPECT_EQ(checked.exit_code, 0) << checked.err << checked.out;
    EXPECT_NE(checked.out.find("timestamp:1700000000\tfile:package.tar.gz"), std::string::npos);
    // And our own verifier agrees.
    EXPECT_TRUE(
        verify_base64(base64_encode(file("key.pub")), base64_encode(*text), as_bytes(data)));
  }
}

TEST_F(MinisignPeer, ToolRefusesOurSignatureOfOtherData) {
  auto secret = SecretKey::from_file_text(file("key.sec"), std::nullopt);
  ASSERT_TRUE(secret);
  // The signature is well formed and made with the right key; only the signed bytes differ from
  // package.tar.gz. The tool's refusal therefore shows that it does look at the data.
  auto text = sign(*secret, as_bytes(std::string("something else")));
  ASSERT_TRUE(text);
  write_file(path("other.minisig"), *text);
  auto checked = run_process({kMinisign, "-V", "-p", path("key.pub"), "-m", path("package.tar.gz"),
                              "-x", path("other.minisig")});
  EXPECT_NE(checked.exit_code, 0);
}

// minisign reads a line without all the carriage returns that end it; so does this reader,
// and what it reads it writes back unchanged.
TEST_F(MinisignPeer, CarriageReturnsThatEndALineAreReadAsTheToolReadsThem) {
  // After the comment lines only: the tool takes none after a Base64 line, which it reads
  // into a buffer of the line's exact size.
  const struct {
    const char* name;
    std::string returns;
  } cases[] = {
      {"one", "\r"},
      {"two", "\r\r"},
      {"several", "\r\r\r\r"},
  };
  const std::string key = base64_encode(file("key.pub"));
  const std::string data = package_bytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = lines_of(file("prehashed.minisig"));
    lines[0] += c.returns;
    lines[2] += c.returns;
    const std::string text = join_lines(lines);
    write_file(path("returns.minisig"), text);
    auto checked = run_process({kMinisign, "-V", "-p", path("key.pub"), "-m",
                                path("package.tar.gz"), "-x", path("returns.minisig")});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    // The global signature covers the trusted comment, so this passes only if the added returns
    // are gone from the comment before it is checked.
    EXPECT_TRUE(verify_base64(key, base64_encode(text), as_bytes(data)));

    auto read = Signature::from_file_text(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->untrusted_comment, "signature from minisign secret key");
    EXPECT_EQ(read->trusted_comment, "corvane 7.1.0");
    // Writes the parsed signature out and reads it again. A return left in either comment, or one
    // lost from the text proper, would make the two readings differ.
    auto again = Signature::from_file_text(read->to_file_text());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->untrusted_comment, read->untrusted_comment);
    EXPECT_EQ(again->trusted_comment, read->trusted_comment);
  }
}

// Needs no tool and no fixture: the key is generated in memory and the signature is read back by
// the library itself.
TEST(MinisignSign, DefaultsAndCommentRules) {
  SecretKey key = SecretKey::generate();
  auto text = sign(key, as_bytes(std::string("data")));
  ASSERT_TRUE(text);
  auto parsed = Signature::from_file_text(*text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->algorithm, Algorithm::prehashed);
  EXPECT_EQ(parsed->untrusted_comment, "signature from minisign secret key");
  // Only the start is compared, because the rest of the default comment changes with the time of
  // signing.
  EXPECT_EQ(parsed->trusted_comment.rfind("timestamp:", 0), 0u);
  EXPECT_EQ(parsed->key_id, key.key_id());

  for (const char* bad : {"two\nlines", "carriage\rreturn"}) {
    SignOptions options;
    options.trusted_comment = bad;
    auto refused = sign(key, as_bytes(std::string("data")), options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, errors::kMultiLineComment);
  }
}

// The password-protected form that `minisign -G` writes by default. Deriving the key runs
// scrypt at minisign's cost (about a second and 1 GiB each time), so this test does it
// three times only: the tool's own generation, the right password, a wrong one.
TEST(MinisignEncryptedKey, DecryptsWithThePasswordOnly) {
  TempDir dir;
  const std::string pub = (dir.path() / "key.pub").string();
  const std::string sec = (dir.path() / "key.sec").string();
  // The password is given twice because the tool asks for it a second time to confirm it. Both
  // lines must be the same and end in a line feed.
  auto generated = run_process({kMinisign, "-G", "-p", pub, "-s", sec}, "c0rvane pw\nc0rvane pw\n");
  ASSERT_EQ(generated.exit_code, 0) << generated.err;
  const std::string key_text = read_file(sec);

  // Has to be refused before any key is derived, which is why this attempt is not among the three
  // costly ones counted above. The caller can tell from the message that it should ask for a
  // password.
  auto no_password = SecretKey::from_file_text(key_text, std::nullopt);
  ASSERT_FALSE(no_password);
  EXPECT_EQ(no_password.error().message, errors::kPasswordNeeded);

  // Differs from the right password only in the case of its last two letters, so it also shows
  // that passwords are compared exactly.
  auto wrong = SecretKey::from_file_text(key_text, "c0rvane PW");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, errors::kWrongPassword);

  auto secret = SecretKey::from_file_text(key_text, "c0rvane pw");
  ASSERT_TRUE(secret) << secret.error().message;
  auto tool_key = PublicKey::from_file_text(read_file(pub));
  ASSERT_TRUE(tool_key);
  EXPECT_EQ(secret->public_key(), *tool_key);

  const std::string data = "signed with a protected key";
  write_file(dir.path() / "data", data);
  auto text = sign(*secret, as_bytes(data));
  ASSERT_TRUE(text);
  // The name matters: the tool is run below without -x and then looks for the signature in the
  // data file's name with .minisig added.
  write_file(dir.path() / "data.minisig", *text);
  auto checked = run_process({kMinisign, "-V", "-p", pub, "-m", (dir.path() / "data").string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
}

TEST(MinisignSecretKey, RefusesDamagedFiles) {
  const struct {
    std::string text;
    // Each row expects the encoding error, whether the comment line, its prefix or the length is
    // at fault. In the last two rows the eight Base64 characters decode to only six bytes, while a
    // secret key runs to byte 157.
    std::string_view error;
  } cases[] = {
      {"", errors::kInvalidEncoding},
      {"untrusted comment: x\n", errors::kInvalidEncoding},
      {"no comment prefix\nRWQAAEIy\n", errors::kInvalidEncoding},
      {"untrusted comment: x\nRWQAAEIy\n", errors::kInvalidEncoding},  // too short
  };
  for (const auto& c : cases) {
    auto parsed = SecretKey::from_file_text(c.text, std::nullopt);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message, c.error) << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Any changed byte of package, signature, trusted comment or key is refused, with the text
// that names the fault.

// The texts that verification is given, before they are Base64-encoded as the updater
// receives them.
struct Material {
  // Both files are held as plain text, so that a case can change a line or a decoded byte before
  // the text is encoded for verification.
  std::string key_file;
  std::string signature_file;
  std::string data;
  // When set, used as is instead of the Base64 of the file texts.
  std::optional<std::string> key_base64;
  // Lets a case supply text that no file could produce, such as a string that is not Base64 at
  // all. The file text above is then ignored.
  std::optional<std::string> signature_base64;
};

// Changes one byte inside the Base64 field on line `line` of a minisign file.
std::string change_field_byte(const std::string& file_text, std::size_t line, std::size_t index,
                              std::uint8_t new_value) {
  auto lines = lines_of(file_text);
  // `index` counts decoded bytes, not characters of the line. Encoding the changed bytes again
  // keeps the line valid Base64 of the same length, so the reader gets past decoding and judges
  // the altered field itself.
  auto bytes = base64_decode(lines[line]);
  EXPECT_TRUE(bytes);
  (*bytes)[index] = static_cast<std::byte>(new_value);
  lines[line] = base64_encode(*bytes);
  return join_lines(lines);
}

// For fields whose value is not known beforehand, such as key ids and signatures. Flipping the
// lowest bit always gives a different byte, 0x41 becoming 0x40 and 0x40 becoming 0x41, whereas
// writing a fixed value might change nothing.
std::string flip_field_byte(const std::string& file_text, std::size_t line, std::size_t index) {
  auto lines = lines_of(file_text);
  auto bytes = base64_decode(lines[line]);
  EXPECT_TRUE(bytes);
  auto flipped = std::to_integer<std::uint8_t>((*bytes)[index]) ^ 0x01u;
  return change_field_byte(file_text, line, index, static_cast<std::uint8_t>(flipped));
}

// Takes the new line without a line feed, as join_lines() adds it. Unlike the two functions above
// it decodes nothing, so it can also put invalid Base64 in place.
std::string replace_line(const std::string& file_text, std::size_t line, std::string text) {
  auto lines = lines_of(file_text);
  lines[line] = std::move(text);
  return join_lines(lines);
}

// Places where StreamVerifier is given the data cut into pieces: offsets, in order, at
// which one piece ends and the next begins. A repeated offset makes an empty piece.
struct Cutting {
  // Shown in failure messages, to tell which way of cutting went wrong.
  const char* name;
  std::vector<std::size_t> cuts;
};

// `size` has to be at least 386, so that size - 129 does not come before the fixed cut at 257; the
// package, with about 16400 bytes, is well above that.
std::vector<Cutting> cuttings(std::size_t size) {
  auto every = [size](std::size_t step) {
    std::vector<std::size_t> cuts;
    // Stops before `size`, so the last piece is never empty. For 16400 bytes a step of 7 gives
    // 2342 cuts, the last at 16394, and leaves a final piece of 6 bytes.
    for (std::size_t at = step; at < size; at += step) cuts.push_back(at);
    return cuts;
  };
  // BLAKE2b works in 128-byte blocks: pieces ending just before, at and after a block's end.
  return {
      {"whole", {}},
      {"every byte", every(1)},
      {"7-byte pieces", every(7)},
      {"128-byte pieces", every(128)},
      {"1000-byte pieces", every(1000)},
      {"around block ends", {1, 127, 128, 129, 255, 256, 257, size - 129, size - 128, size - 1}},
      {"empty pieces", {0, 0, 100, 100, size, size}},
  };
}

// verify_base64()'s check made with StreamVerifier, the data given in the pieces `cuts`
// makes.
Status verify_in_pieces(std::string_view key_base64, std::string_view signature_base64,
                        std::span<const std::byte> data, const std::vector<std::size_t>& cuts) {
  auto verifier = StreamVerifier::from_base64(key_base64, signature_base64);
  // A key or signature that cannot be used ends the check here, before any data is given, and its
  // text is returned as it is so that it can be compared with the one from verify_base64().
  if (!verifier) return verifier.error();
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    // The cuts must be in ascending order and not beyond the end, as `cut - start` is unsigned.
    // With {0, 0, 100, 100, size, size} this passes two empty pieces, 100 bytes, an empty one, the
    // rest and another empty one.
    verifier->update(data.subspan(start, cut - start));
    start = cut;
  }
  // The data after the last cut. Without any cuts this is the whole of it, given in a single call.
  verifier->update(data.subspan(start));
  return verifier->finish();
}

TEST_F(MinisignPeer, AnyChangeIsRefused) {
  const std::string other_key_file = SecretKey::generate().public_key().to_file_text();
  // Valid Base64 whose decoded bytes are not UTF-8: 0xC3 announces a two-byte character, but 0x28
  // cannot be its second byte. The check must therefore get past decoding and fail on the text.
  const std::string not_utf8 = base64_encode(std::string("\xC3\x28 not text"));

  const struct {
    const char* name;
    // Receives a copy made for this one run, so a change may be as destructive as it likes.
    std::function<void(Material&)> change;
    // The whole message is compared, not just the refusal, so a case cannot pass because some
    // other check happened to fail first.
    std::string expected;  // empty: verifies
  } cases[] = {
      {"unchanged", [](Material&) {}, ""},
      {"package byte changed", [](Material& m) { m.data[100] ^= 0x20; },
       std::string(errors::kVerificationFailed)},
      {"package byte appended", [](Material& m) { m.data += '\0'; },
       std::string(errors::kVerificationFailed)},
      {"package truncated", [](Material& m) { m.data.pop_back(); },
       std::string(errors::kVerificationFailed)},
      {"signature byte changed",
       [](Material& m) { m.signature_file = flip_field_byte(m.signature_file, 1, 40); },
       std::string(errors::kVerificationFailed)},
      {"prehashed marked as legacy",
       [](Material& m) { m.signature_file = change_field_byte(m.signature_file, 1, 1, 'd'); },
       std::string(errors::kVerificationFailed)},
      {"unknown algorithm",
       [](Material& m) { m.signature_file = change_field_byte(m.signature_file, 1, 1, 'X'); },
       std::string(errors::kUnsupportedAlgorithm)},
      {"key id in signature changed",
       [](Material& m) { m.signature_file = flip_field_byte(m.signature_file, 1, 4); },
       std::string(errors::kDifferentKey)},
      {"trusted comment changed",
       [](Material& m) {
         // Only the last digit differs from the comment in prehashed.minisig. In legacy.minisig
         // the tool's own comment is replaced; either way the global signature no longer fits.
         m.signature_file = replace_line(m.signature_file, 2, "trusted comment: corvane 7.1.1");
       },
       std::string(errors::kVerificationFailed)},
      {"global signature byte changed",
       [](Material& m) { m.signature_file = flip_field_byte(m.signature_file, 3, 10); },
       std::string(errors::kVerificationFailed)},
      {"untrusted comment changed (not covered by any signature)",
       [](Material& m) {
         m.signature_file = replace_line(m.signature_file, 0, "untrusted comment: anything");
       },
       ""},
      {"key of another pair", [&](Material& m) { m.key_file = other_key_file; },
       std::string(errors::kDifferentKey)},
      {"public key byte changed, same id",
       [](Material& m) { m.key_file = flip_field_byte(m.key_file, 1, 20); },
       std::string(errors::kVerificationFailed)},
      {"public key algorithm changed",
       [](Material& m) { m.key_file = change_field_byte(m.key_file, 1, 1, 'D'); },
       std::string(errors::kUnexpectedAlgorithm)},
      {"signature line not Base64",
       [](Material& m) { m.signature_file = replace_line(m.signature_file, 1, "RUS*"); },
       std::string(errors::kInvalidEncoding)},
      {"signature line too short",
       [](Material& m) { m.signature_file = replace_line(m.signature_file, 1, "RUQ="); },
       std::string(errors::kInvalidEncoding)},
      {"global signature missing",
       [](Material& m) {
         // Leaves three lines that are each correct. The file is refused for its form, before the
         // question of a valid signature arises.
         auto lines = lines_of(m.signature_file);
         lines.pop_back();
         m.signature_file = join_lines(lines);
       },
       std::string(errors::kInvalidEncoding)},
      {"trusted comment prefix missing",
       [](Material& m) { m.signature_file = replace_line(m.signature_file, 2, "corvane 7.1.0"); },
       std::string(errors::kInvalidEncoding)},
      {"key file without its comment line",
       [](Material& m) { m.key_file = lines_of(m.key_file)[1] + "\n"; },
       std::string(errors::kInvalidEncoding)},
      {"signature text not Base64", [](Material& m) { m.signature_base64 = "not base64!"; },
       "Invalid Base64: byte 0x20 at offset 3 is not allowed there"},
      {"key text not Base64", [](Material& m) { m.key_base64 = "RWQ"; },
       "Invalid Base64: length 3 is not a multiple of 4"},
      {"signature text not UTF-8", [&](Material& m) { m.signature_base64 = not_utf8; },
       not_decodable_message(not_utf8)},
      {"key text not UTF-8", [&](Material& m) { m.key_base64 = not_utf8; },
       not_decodable_message(not_utf8)},
  };
  for (const char* signature_name : {"prehashed.minisig", "legacy.minisig"}) {
    for (const auto& c : cases) {
      // Built anew for each case, since the change from one case must not reach the next.
      Material m{file("key.pub"), file(signature_name), package_bytes(), {}, {}};
      if (std::string_view(c.name) == "prehashed marked as legacy" &&
          std::string_view(signature_name) == "legacy.minisig") {
        // The legacy signature already has 'd' at this place, so the case's own change would alter
        // nothing and the signature would verify. Writing 'D' marks it as prehashed instead, which
        // must fail because the signature was made over the data and not over its hash.
        m.signature_file = change_field_byte(m.signature_file, 1, 1, 'D');  // and back again
      } else {
        c.change(m);
      }
      const std::string key = m.key_base64.value_or(base64_encode(m.key_file));
      const std::string signature = m.signature_base64.value_or(base64_encode(m.signature_file));
      Status verified = verify_base64(key, signature, as_bytes(m.data));
      if (c.expected.empty()) {
        EXPECT_TRUE(verified) << signature_name << ", " << c.name << ": "
                              << verified.error().message;
      } else {
        // Stops the test when a damaged input verifies, because there would be no error() for the
        // next line to read.
        ASSERT_FALSE(verified) << signature_name << ", " << c.name;
        EXPECT_EQ(verified.error().message, c.expected) << signature_name << ", " << c.name;
      }
      // The same outcome, and the same text, wherever a download cuts the data.
      for (const auto& cutting : cuttings(m.data.size())) {
        // The cuts are made from the size of the changed data, which is one byte longer or shorter
        // than the package in two of the cases.
        Status streamed = verify_in_pieces(key, signature, as_bytes(m.data), cutting.cuts);
        EXPECT_EQ(streamed.ok(), verified.ok())
            << signature_name << ", " << c.name << ", " << cutting.name;
        // If only one of the two checks refused, the expectation above has already reported it and
        // there is no second message to compare.
        if (!streamed && !verified) {
          EXPECT_EQ(streamed.error().message, verified.error().message)
              << signature_name << ", " << c.name << ", " << cutting.name;
        }
      }
    }
  }
}

// One changed byte of the package, at its start, at its end or beside a 128-byte hash
// block's edge, is refused wherever the pieces are cut, a cut at the changed byte itself
// included.
TEST_F(MinisignPeer, StreamedDataIsCheckedWhereverItIsCut) {
  const std::string key = base64_encode(file("key.pub"));
  const std::string data = package_bytes();
  for (const char* signature_name : {"prehashed.minisig", "legacy.minisig"}) {
    const std::string signature = base64_encode(file(signature_name));
    // Offset 127 is the last byte of the first hash block and 128 the first byte of the second;
    // the others are the start, the middle at 8200 and the last byte, 16399.
    for (std::size_t changed :
         {std::size_t{0}, std::size_t{127}, std::size_t{128}, data.size() / 2, data.size() - 1}) {
      std::string tampered = data;
      tampered[changed] = static_cast<char>(tampered[changed] ^ 0x01);
      auto all = cuttings(data.size());
      // For offset 0 the first of these cuts makes an empty first piece, and for the last byte the
      // second makes an empty final one. For offset 127 the third gives pieces of 127 bytes, 1
      // byte and the rest.
      all.push_back({"cut before the changed byte", {changed}});
      all.push_back({"cut after the changed byte", {changed + 1}});
      all.push_back({"the changed byte alone", {changed, changed + 1}});
      for (const auto& cutting : all) {
        // The unchanged package goes through the same cuts first. A refusal below is then due to
        // the changed byte and not to the cutting.
        EXPECT_TRUE(verify_in_pieces(key, signature, as_bytes(data), cutting.cuts))
            << signature_name << ", " << cutting.name;
        Status refused = verify_in_pieces(key, signature, as_bytes(tampered), cutting.cuts);
        ASSERT_FALSE(refused) << signature_name << ", byte " << changed << ", " << cutting.name;
        EXPECT_EQ(refused.error().message, errors::kVerificationFailed)
            << signature_name << ", byte " << changed << ", " << cutting.name;
      }
    }
  }
}

// finish() judges once: a second call is refused rather than judged by the first's hash.
TEST_F(MinisignPeer, StreamVerifierFinishesOnce) {
  const std::string key = base64_encode(file("key.pub"));
  const std::string data = package_bytes();
  for (const char* signature_name : {"prehashed.minisig", "legacy.minisig"}) {
    auto twice = StreamVerifier::from_base64(key, base64_encode(file(signature_name)));
    ASSERT_TRUE(twice);
    twice->update(as_bytes(data));
    EXPECT_TRUE(twice->finish()) << signature_name;
    // Nothing was added since the successful call, so data and signature still match; the refusal
    // comes only from finish() having been called before.
    Status again = twice->finish();
    ASSERT_FALSE(again) << signature_name;
    EXPECT_EQ(again.error().message, errors::kVerificationFailed) << signature_name;
  }
}

TEST_F(MinisignPeer, DamagedUnencryptedSecretKeyIsRefused) {
  // The damaged copies are made in memory, and key.sec itself stays as it was for the other tests.
  const std::string key_text = file("key.sec");
  // Decoded layout: algorithm 0-1, kdf 2-3, checksum algorithm 4-5, ..., key id 54-61,
  // secret key 62-125, checksum 126-157.
  const struct {
    const char* name;
    std::string text;
    // Changes in the key bytes are found by the checksum, which is left as it was. Index 70 lies
    // in the first 32 bytes of the secret key field and 110 in its second half, from byte 94 on,
    // which repeats the public key. Changed algorithm bytes must be named as such and not reported
    // as a corrupt key.
    std::string_view error;
  } cases[] = {
      {"secret key byte", flip_field_byte(key_text, 1, 70), errors::kCorruptSecretKey},
      {"public half byte", flip_field_byte(key_text, 1, 110), errors::kCorruptSecretKey},
      {"algorithm", change_field_byte(key_text, 1, 1, 'D'), errors::kUnexpectedAlgorithm},
      {"key derivation", change_field_byte(key_text, 1, 2, 'X'), errors::kUnsupportedKdf},
      {"checksum algorithm", change_field_byte(key_text, 1, 5, '3'), errors::kInvalidEncoding},
  };
  for (const auto& c : cases) {
    auto parsed = SecretKey::from_file_text(c.text, std::nullopt);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace corvane::minisign
