// Files a page builds itself and hands over as a data: URL. The whole file is in the URL,
// so the program caps what it saves from one: a larger file is refused before anything
// is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/result.h"

namespace corvane::downloads {

// The most bytes a data: URL's download may hold once decoded (8 MiB).
inline constexpr std::uint64_t kMaxDataDownloadBytes = 8ull * 1024 * 1024;

// How many bytes the data: URL `url` holds once decoded (percent-escapes, then base64
// when its type says ";base64"); nullopt when `url` is not a data: URL.
std::optional<std::uint64_t> data_url_payload_size(std::string_view url);

// An error that says why, when `url` is a data: URL holding more than `limit` bytes;
// every other URL passes.
Status check_data_download_size(std::string_view url, std::uint64_t limit = kMaxDataDownloadBytes);

}  // namespace corvane::downloads
