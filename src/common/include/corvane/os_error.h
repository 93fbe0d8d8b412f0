// Errors from errno, in the form a person reads: what failed, then the system's own
// description of why ("cannot open /a/b: No such file or directory").
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

// The system's description of an errno value ("No such file or directory").
std::string os_description(int error_number);

// The Error "<what>: <the system's description of error_number>".
Error os_error(std::string_view what, int error_number);

}  // namespace corvane
