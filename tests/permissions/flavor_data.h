// The declared permission data of both flavours, embedded into the tests the way the
// program embeds its own (see tests/permissions/CMakeLists.txt).
#pragma once

#include "corvane/permissions/declared_data.h"

namespace corvane::permissions {
const DeclaredCapabilityData& standin_declared_data();
const DeclaredCapabilityData& release_declared_data();
}  // namespace corvane::permissions
