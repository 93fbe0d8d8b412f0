// The process's main routine on the GTK shell with the compiled-in configuration. Built
// into each program executable, so the same start-up links different configuration data.
#include "corvane/config/app_config.h"
#include "corvane/main/startup.h"
#include "corvane/shell/gtk/backend.h"

namespace corvane::main {

int main() {
  auto backend = corvane::shell::gtk::make_backend();
  return run(*backend, corvane::config::build_app_context);
}

}  // namespace corvane::main
