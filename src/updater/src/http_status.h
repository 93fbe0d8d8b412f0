// Small pieces of HTTP that the updater reports or reads itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::updater {

// "404 Not Found": the code and its standard reason phrase (RFC 9110 and the registered
// extensions); the code alone for codes without one.
std::string status_with_reason(long code);

// The total length a response announces: its Content-Length value when that is made only
// of visible ASCII characters or tabs and is an unsigned decimal number (a leading "+"
// allowed); otherwise none.
std::optional<std::uint64_t> announced_length(std::string_view content_length);

}  // namespace corvane::updater
