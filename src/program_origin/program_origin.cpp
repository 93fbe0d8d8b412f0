/*
 * Matches a page on scheme and host alone, ignoring its port.
 */
#include "corvane/program_origin/program_origin.h"

namespace corvane::program_origin {

bool is_program_origin(const url::Url& page) {
  return page.scheme() == kScheme && page.hostname_view() == kHost;
}

}  // namespace corvane::program_origin
