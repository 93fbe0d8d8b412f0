// The percent-encode sets of the URL Standard as byte tables, built at compile time, so
// encoding a byte is one table lookup.
#include <array>

#include "corvane/url/url.h"
#include "parser/ascii.h"
#include "parser/encode_sets.h"

namespace corvane::url {
namespace {

using detail::ByteSet;

// Marks the bytes that must be escaped for one set. Each case lists its full set of printable
// characters on top of the shared control range, so a change to one set does not carry over to the
// others.
constexpr ByteSet make_set(EncodeSet set) {
  ByteSet table{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Bytes from 0x7F up are in every set, so each byte of a multi-byte UTF-8 character is
    // escaped. "%" is listed only for component and form; the other sets leave existing escapes as
    // they are.
    bool in = b < 0x20 || b > 0x7E;  // C0 control percent-encode set
    auto any_of = [c](std::string_view chars) { return chars.find(c) != std::string_view::npos; };
    switch (set) {
      case EncodeSet::c0_control:
        break;
      case EncodeSet::fragment:
        in = in || any_of(" \"<>`");
        break;
      case EncodeSet::query:
        in = in || any_of(" \"#<>");
        break;
      case EncodeSet::special_query:
        in = in || any_of(" \"#<>'");
        break;
      case EncodeSet::path:
        in = in || any_of(" \"#<>?`{}^");
        break;
      case EncodeSet::userinfo:
        in = in || any_of(" \"#<>?`{}^/:;=@[\\]|");
        break;
      case EncodeSet::component:
        in = in || any_of(" \"#<>?`{}^/:;=@[\\]|$%&+,");
        break;
      case EncodeSet::form:
        in = in || any_of(" \"#<>?`{}^/:;=@[\\]|$%&+,!'()~");
        break;
    }
    table[static_cast<std::size_t>(b)] = in;
  }
  return table;
}

// Lookups use the numeric value of EncodeSet as the index, so the entries must stay in the order
// of those values.
constexpr std::array<ByteSet, 8> kSets = {
    make_set(EncodeSet::c0_control), make_set(EncodeSet::fragment),
    make_set(EncodeSet::query),      make_set(EncodeSet::special_query),
    make_set(EncodeSet::path),       make_set(EncodeSet::userinfo),
    make_set(EncodeSet::component),  make_set(EncodeSet::form),
};

}  // namespace

const ByteSet& detail::encode_set_table(EncodeSet set) {
  return kSets[static_cast<std::size_t>(set)];
}

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return kSets[static_cast<std::size_t>(set)][byte];
}

// Appends to what is already in the output. With space_as_plus a space becomes "+" before the
// table is consulted, whatever the set says; a literal "+" is escaped only by the component and
// form sets, so only with those can the two be told apart afterwards.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus) {
  const ByteSet& table = kSets[static_cast<std::size_t>(set)];
  if (!space_as_plus) {
    detail::append_encoded(out, input, table);
    return;
  }
  for (char c : input) {
    if (c == ' ') {
      out.push_back('+');
    } else if (table[static_cast<unsigned char>(c)]) {
      detail::append_percent_encoded_byte(out, static_cast<unsigned char>(c));
    } else {
      out.push_back(c);
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set, space_as_plus);
  return out;
}

// Decodes in a single pass and never fails: a "%" without two hex digits after it is copied as it
// stands. "%41" becomes 4 * 16 + 1 = 65, "A", while "%2541" becomes "%41", because output is not
// scanned again. "+" stays "+", and the result may hold any byte, including NUL or invalid UTF-8.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && detail::is_ascii_hex_digit(input[i + 1]) &&
        detail::is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 +
                                      detail::hex_value(input[i + 2])));
      // The loop's own increment steps over the third character of the escape.
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace corvane::url
