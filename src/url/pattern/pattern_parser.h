// The pattern parser of the URL Pattern standard: turns one component's pattern text into
// its part list, canonicalizing fixed text through the component's encoding callback.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "corvane/result.h"
#include "pattern/part.h"

namespace corvane::url::pattern {

// Canonicalizes a piece of fixed text of a component (e.g. percent-encodes a path). An
// Error means no URL can have that text in that component.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<PartList> parse_pattern_string(std::u32string_view input, const ComponentOptions& options,
                                      const EncodingCallback& encode);

}  // namespace corvane::url::pattern
