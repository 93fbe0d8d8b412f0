/*
 * Opens a URL by running kOpenCommand; a failed start and an unsuccessful exit both return an
 * error.
 */
#include "corvane/main/system_open.h"

#include "corvane/child_process.h"

namespace corvane::main {

corvane::Status open_with_default_handler(const std::string& url) {
  auto run = corvane::run_child({kOpenCommand, url});
  if (!run) return run.error();
  return corvane::require_success(*run, kOpenCommand);
}

}  // namespace corvane::main
