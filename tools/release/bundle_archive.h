// Writing an application bundle folder as an update package: a gzip-compressed tar whose
// entries all lie under one top-level folder named like the bundle folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "corvane/result.h"

namespace corvane::release {

// Folders, regular files and symbolic links (stored as links, never followed) with their
// low nine permission bits; files seen twice through hard links are stored once and then
// as hard links. Owners are left out, entries are in a fixed (sorted) order.
Result<std::vector<std::byte>> archive_bundle(const std::filesystem::path& bundle);

}  // namespace corvane::release
