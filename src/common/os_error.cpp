#include "corvane/os_error.h"

#include <system_error>

namespace corvane {

std::string os_description(int error_number) {
  // Unlike strerror(), safe from any thread.
  return std::generic_category().message(error_number);
}

Error os_error(std::string_view what, int error_number) {
  std::string message(what);
  message += ": ";
  message += os_description(error_number);
  return make_error(std::move(message));
}

}  // namespace corvane
