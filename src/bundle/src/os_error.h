// Error values built from errno, in the form a person reads: what failed, then the
// system's own description.
#pragma once

#include <cstring>
#include <string>

#include "corvane/result.h"

namespace corvane::bundle {

inline std::string os_description(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

inline Error os_error(const std::string& what, int error_number) {
  return make_error(what + ": " + os_description(error_number));
}

}  // namespace corvane::bundle
