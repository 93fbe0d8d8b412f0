// corvane-update-guard STATE_FOLDER LIMIT_SECONDS EXECUTABLE ARGV0 [ARGS...]
//
// Shipped in the bundle's Contents/Resources; the program starts it from the bundle it
// keeps after an update, in place of the new version. See corvane/update_trial/guard.h.
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/bundle/install.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/child_process.h"
#include "corvane/update_trial/guard.h"

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// The kept bundle's own helper, with administrator rights: it finds both bundles from
// where it lies, so it is handed no path.
corvane::Status restore_as_administrator(const std::filesystem::path& bundle) {
  const std::filesystem::path helper =
      corvane::bundle::helper_path(corvane::bundle::kept_bundle_path(bundle));
  const std::vector<std::string> command = {kPkexec, helper.string(), "restore"};
  auto run = corvane::run_child(command);
  if (!run) return run.error();
  return corvane::require_success(*run, command.front());
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = corvane::update_trial::parse_guard_arguments({argv, argv + argc});
  if (!settings) {
    std::fprintf(stderr, "%s\n", settings.error().message.c_str());
    return 2;
  }
  settings->privileged_restore = restore_as_administrator;
  return corvane::update_trial::run_guard(*settings);
}
