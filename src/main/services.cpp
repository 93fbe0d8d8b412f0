#include "corvane_desktop/services.h"

namespace corvane_desktop {

corvane::Status UpdaterService::initialize(corvane::shell::App& app) {
  settings_ = app.context().config.updater;
  return {};
}

bool dispatch_command(corvane::shell::App& /*app*/, corvane::shell::CommandCall& /*call*/) {
  return false;
}

}  // namespace corvane_desktop
