// The declared permission data of both flavours, from the configuration generated for each
// the way the program's own is (see tests/permissions/CMakeLists.txt).
#pragma once

#include "corvane/permissions/declared_data.h"

namespace corvane::permissions {
const DeclaredCapabilityData& standin_declared_data();
const DeclaredCapabilityData& release_declared_data();
}  // namespace corvane::permissions
