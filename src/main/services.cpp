/*
 * Keeps the configuration's updater settings for the service; initialization always succeeds.
 */
#include "corvane/main/services.h"

namespace corvane::main {

corvane::Status UpdaterService::initialize(corvane::shell::App& app) {
  settings_ = app.context().config.updater;
  return {};
}

}  // namespace corvane::main
