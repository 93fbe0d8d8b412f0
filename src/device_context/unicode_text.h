// The bits of Unicode text handling the report reader needs: splitting and trimming at
// Unicode white space (the White_Space property).
#pragma once

#include <string_view>
#include <vector>

namespace corvane::device_context {

// Both take text already checked by is_valid_utf8 (corvane/utf8.h).

// The words of `text`, split at runs of white space; no empty words.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// `text` without white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace corvane::device_context
