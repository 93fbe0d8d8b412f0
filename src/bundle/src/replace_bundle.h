// What the replace-bundle helper does with administrator rights.
#pragma once

#include <filesystem>

#include "corvane/result.h"

namespace corvane::bundle {

// Puts the folder `extracted` at the absolute path `bundle` and keeps the previous
// bundle beside it (kept_bundle.h). It runs with administrator rights on paths a user
// gave, so it acts only when `bundle` is a <Name>.app folder whose Info.plist has this program's
// bundle identifier, and `extracted` is a folder named by the installer's temporary pattern for
// that bundle. When `extracted` does not lie beside the bundle it is copied beside it first. The
// new tree gets the owner of the bundle it replaces and loses group and other write permission;
// then it must pass the same check as on the installer's own road. The bundle path is never left
// missing: an exchange where possible, otherwise rename steps with the previous bundle put back on
// failure.
Status replace_bundle(const std::filesystem::path& extracted, const std::filesystem::path& bundle);

// Puts the kept bundle back in place of the bundle at the absolute path `bundle`, which
// must be this program's as above; the kept bundle must be a folder (never a link) that
// passes the installer's check.
Status restore_bundle(const std::filesystem::path& bundle);

}  // namespace corvane::bundle
