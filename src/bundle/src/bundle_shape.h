// What makes a folder an app bundle of this program.
#pragma once

#include <string_view>

#include "corvane/result.h"

namespace corvane::bundle {

// Checks the new bundle open at `bundle_fd` before it may take the installed one's place:
// its Contents/Info.plist names `identifier` as CFBundleIdentifier, and Contents/MacOS
// holds the executable that CFBundleExecutable names, as an executable regular file. No
// symbolic link is followed on the way.
Status check_new_bundle(int bundle_fd, std::string_view identifier);

// Checks that the folder open at `bundle_fd` is a bundle with the identifier `identifier`
// in its Contents/Info.plist.
Status check_bundle_identifier(int bundle_fd, std::string_view identifier);

}  // namespace corvane::bundle
