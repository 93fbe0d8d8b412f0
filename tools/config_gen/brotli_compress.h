// Brotli (RFC 7932) compression of the embedded assets, at the highest quality: it runs
// once per build, and the program decompresses on every request.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane::config_gen {

Result<std::vector<std::uint8_t>> brotli_compress(std::string_view data, bool is_text);

}  // namespace corvane::config_gen
