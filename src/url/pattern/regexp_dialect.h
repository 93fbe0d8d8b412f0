// Regular-expression groups of a pattern are JavaScript regular expressions with the "v"
// flag (Unicode sets mode). They run here on std::regex in its ECMAScript grammar, which
// is older and byte based. This translation reads a group's source by the "v"-mode
// grammar and writes the same expression in std::regex's dialect:
//   - syntax that "v" mode rejects (lone "{", "}" or "]", unknown escapes such as "\m",
//     quantified assertions, "-" or "(" unescaped in a class, ...) is an Error, as it is
//     in a browser, even where std::regex would read it some other way;
//   - features that std::regex lacks (lookbehind, named groups and "\k", "\p{...}",
//     nested classes, class set operations "&&" and "--", "\q{...}", inline modifiers,
//     non-ASCII code points inside a class) are an Error that says so;
//   - escapes are rewritten to "\xHH" so that std::regex cannot read them differently.
// Matching happens on bytes. That equals matching on code points for every input this
// matcher sees, because URL components reach it canonicalized (percent-encoded,
// punycode), i.e. as ASCII. A non-ASCII code point written as an escape outside a class
// becomes its UTF-8 byte sequence.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::url::pattern {

// `group_count` is the number of capturing groups in the whole generated expression,
// which is what a backreference "\N" may refer to.
Result<std::string> translate_regexp(std::string_view source, std::size_t group_count);

}  // namespace corvane::url::pattern
