// corvane-replace-bundle install | restore | policy
//
// Shipped in the bundle's Contents/Resources. pkexec runs it as root when the user may not
// replace the installed bundle:
//   install  reads a signed update package from standard input, verifies it with the
//            program's own key and installs it over the bundle the helper lies in,
//            keeping the previous bundle beside it;
//   restore  puts that kept bundle back (run from the kept bundle's helper when the new
//            version could not start);
//   policy   prints the polkit policy for the bundle where the helper lies, for the
//            administrator to install; it needs no rights.
// It takes no path from anybody: every place it acts on is found from its own executable.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "corvane/bundle_paths.h"
#include "corvane/config/app_config.h"
#include "root_helper.h"

namespace {

constexpr const char* kUsage = "usage: corvane-replace-bundle install | restore | policy\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "corvane-replace-bundle: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command != "install" && command != "restore" && command != "policy") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto executable = corvane::own_executable_path();
  if (!executable) return fail(executable.error().message);

  if (command == "policy") {
    auto bundles = corvane::bundle::bundles_of_helper(*executable);
    if (!bundles) return fail(bundles.error().message);
    std::fputs(corvane::bundle::polkit_policy(*bundles).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  if (::geteuid() != 0) return fail("this runs as root, through pkexec");
  auto config = corvane::config::read_app_config(corvane::config::embedded_files());
  if (!config) return fail(config.error().message);

  corvane::bundle::HelperSettings settings;
  settings.executable = *executable;
  settings.owner = 0;
  settings.public_key_base64 = config->updater.pubkey;
  const corvane::Status done = command == "install"
                                   ? corvane::bundle::install_signed_package(settings, STDIN_FILENO)
                                   : corvane::bundle::restore_kept(settings);
  if (!done) return fail(done.error().message);
  return 0;
}
