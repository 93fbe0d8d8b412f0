/*
 * Recognises the program's own pages by comparing both scheme and host.
 */
#include "corvane/permissions/program_origin.h"

namespace corvane::permissions {

bool is_program_origin(const url::Url& page) {
  return page.scheme() == kProgramOriginScheme && page.hostname_view() == kProgramOriginHost;
}

}  // namespace corvane::permissions
