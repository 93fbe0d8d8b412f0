/*
 * Resolves the permission data embedded in the program into the capability table.
 */
#include "corvane/permissions/declared_data.h"

namespace corvane::permissions {

Result<CapabilityTable> resolve_embedded_capabilities() {
  return resolve_capabilities(embedded_declared_data());
}

}  // namespace corvane::permissions
