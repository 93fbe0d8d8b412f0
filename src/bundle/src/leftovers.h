// Names of the installer's temporary folders beside a bundle, and the removal of those
// that interrupted installations left behind, beside the bundle and in the system's
// temporary folder (corvane/bundle/temporary_leftovers.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/bundle/temporary_leftovers.h"

namespace corvane::bundle {

// ".<bundle name>.update-XXXXXX" holds a new bundle while it is unpacked or copied;
// ".<bundle name>.previous-XXXXXX" holds the installed bundle while it is set aside. The
// X's are what mkdtemp() puts there: six letters or digits.
inline constexpr std::string_view kUpdateTag = ".update-";
inline constexpr std::string_view kPreviousTag = ".previous-";

// The prefix given to make_temp_folder() for a bundle named `bundle_name`.
std::string temp_prefix(std::string_view bundle_name, std::string_view tag);

// Whether `file_name` is a temporary folder name of the installer for `bundle_name`.
bool is_temp_name(std::string_view file_name, std::string_view bundle_name, std::string_view tag);

// Removes the folders beside `bundle` whose names follow the installer's own pattern for
// this bundle, except `keep`. Nothing else is touched: not other names, not another
// bundle's folders, not links or files with such a name. Nothing is removed unless a
// folder is at `bundle`: otherwise a set-aside bundle may be the only copy of the program.
// What cannot be removed stays; it does not stop an installation.
void remove_leftovers(const std::filesystem::path& bundle, const std::filesystem::path& keep = {});

}  // namespace corvane::bundle
