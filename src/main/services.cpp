#include "corvane_desktop/services.h"

namespace corvane_desktop {

corvane::Status UpdaterService::initialize(corvane::shell::App& app) {
  settings_ = app.context().config.updater;
  return {};
}

}  // namespace corvane_desktop
