// File names for downloads. The name comes from the server or the page, so it is made
// safe before it touches the disk: one plain name inside the downloads folder.
#pragma once

#include <string>
#include <string_view>

namespace corvane::downloads {

// The name every download falls back to when nothing usable was suggested.
inline constexpr std::string_view kFallbackName = "download";

// Longest name handed out, in bytes: room is left for " (9999)" and for the temporary
// file's prefix and suffix within the file system's 255-byte limit.
inline constexpr std::size_t kMaxNameBytes = 200;

// The suggested name made safe: only what follows the last '/' or '\', with each byte
// sequence that is not UTF-8 as U+FFFD, without control characters (C0, DEL, C1), without
// leading dots or white space and without trailing dots or white space, cut to
// kMaxNameBytes on a character boundary keeping a short extension. kFallbackName when
// nothing is left. It is never empty and never starts with a dot.
std::string safe_file_name(std::string_view suggested);

// The n-th free variant of a safe name: "file.csv" → "file (1).csv", "notes" →
// "notes (2)", "backup.tar.gz" → "backup (1).tar.gz". n == 0 gives the name itself.
std::string numbered_file_name(std::string_view name, unsigned n);

}  // namespace corvane::downloads
