// What earlier versions left in the system's temporary folder. Where the user could not
// write the bundle's folder, they unpacked a package and set the installed bundle aside
// in $TMPDIR (or /tmp) instead, and a program ended on the way left those folders there.
// The installer no longer writes there; a start removes what such a run left.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::bundle {

// Removes the folders directly in `temp_root` whose names follow the installer's own
// pattern for a bundle named `bundle_name` (".Corvane.app.update-XXXXXX",
// ".Corvane.app.previous-XXXXXX"), when they are real folders (not links) owned by this
// process's user. Nothing else is touched: other names, other bundles' folders, files
// and links with such a name, and other users' folders stay. What cannot be removed
// stays too. Blocks for as long as the removal takes: meant for a worker thread.
void remove_temporary_leftovers(std::string_view bundle_name,
                                const std::filesystem::path& temp_root);

}  // namespace corvane::bundle
