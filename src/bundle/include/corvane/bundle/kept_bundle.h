// The previous bundle, kept beside the installed one after an update until the new
// version has shown that it runs; put back in its place when it does not.
//
// It lies at ".<Name>.app.kept" in the bundle's own folder (one file system, so that it
// moves by renames). Only one is ever kept: an installation removes an older one before
// it sets the bundle it replaces aside there.
#pragma once

#include <filesystem>

#include "corvane/result.h"

namespace corvane::bundle {

// ".<Name>.app.kept" beside `bundle`.
std::filesystem::path kept_bundle_path(const std::filesystem::path& bundle);

// Whether a folder (not a link) lies at the kept bundle's path.
bool has_kept_bundle(const std::filesystem::path& bundle);

// Moves the folder `previous` (the bundle an installation just replaced, beside `bundle`)
// to the kept bundle's path, removing what lay there, and writes the rename to the disk.
Status keep_previous_bundle(const std::filesystem::path& previous,
                            const std::filesystem::path& bundle);

// Puts the kept bundle back at `bundle` (an exchange where the file system allows it,
// otherwise renames that never lose either bundle), writes that to the disk, then
// removes the bundle it replaced. Fails, changing nothing, when no bundle is kept or the
// kept one is not this program's (a folder whose Info.plist has the program's bundle
// identifier and names an executable it holds). A refusal for permission says so in
// `permission_denied` when given: the privileged helper can do it then.
Status restore_kept_bundle(const std::filesystem::path& bundle, bool* permission_denied = nullptr);

// Removes the kept bundle, if any. A folder the user may not remove stays (an
// installation with administrator rights removes it next time).
Status discard_kept_bundle(const std::filesystem::path& bundle);

}  // namespace corvane::bundle
