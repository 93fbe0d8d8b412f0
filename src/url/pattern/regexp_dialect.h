// Regular-expression groups of a pattern are JavaScript regular expressions with the "v"
// flag (Unicode sets mode). They run here on RE2, whose syntax is close but not the same.
// This translation reads a group's source by the "v"-mode grammar and writes the same
// expression in RE2's dialect:
//   - syntax that "v" mode rejects (lone "{", "}" or "]", unknown escapes such as "\m",
//     quantified assertions, "-" or "(" unescaped in a class, ...) is an Error, as it is
//     in a browser, even where RE2 would read it some other way;
//   - what a linear-time matcher cannot run (lookahead, lookbehind, backreferences) and
//     what is not translated (named groups and "\k", "\p{...}", nested classes, class
//     set operations "&&" and "--", "\q{...}", inline modifiers, non-ASCII code points
//     inside a class) is an Error that says so;
//   - escapes are rewritten to "\xHH" so that RE2 cannot read them differently, and "."
//     excludes "\r" as well as "\n".
// Matching happens on bytes (RE2 in Latin-1 mode). That equals matching on code points
// for every input this matcher sees, because URL components reach it canonicalized
// (percent-encoded, punycode), i.e. as ASCII. A non-ASCII code point written as an escape
// outside a class becomes its UTF-8 byte sequence.
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::url::pattern {

// `group_count` is the number of capturing groups in the whole generated expression,
// which is what a backreference "\N" may refer to.
Result<std::string> translate_regexp(std::string_view source, std::size_t group_count);

}  // namespace corvane::url::pattern
