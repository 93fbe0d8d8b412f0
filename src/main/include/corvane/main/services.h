// The program's own service on the application builder: the updater service (holding the
// update settings from the context).
#pragma once

#include "corvane/config/app_config.h"
#include "corvane/shell/app.h"

namespace corvane::main {

// The self-update service. For now it only takes the endpoints and the public key from
// the context when the application is built; the update flow reads them from here.
class UpdaterService : public corvane::shell::Service {
 public:
  std::string_view name() const override { return "updater"; }
  corvane::Status initialize(corvane::shell::App& app) override;
  const corvane::config::UpdaterSettings& settings() const { return settings_; }

 private:
  corvane::config::UpdaterSettings settings_;
};

}  // namespace corvane::main
