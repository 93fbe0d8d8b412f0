// Reading one of the small files the program keeps for the user (its window's state, an
// update's record): all of it at once, and never more than its kind can be.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/result.h"

namespace corvane {

// The file's whole content; nullopt when there is no file. An error when it cannot be
// read or is larger than `limit` bytes (then it is not a file of that kind).
Result<std::optional<std::string>> read_small_file(const std::filesystem::path& file,
                                                   std::uintmax_t limit);

}  // namespace corvane
