/*
 * Builds the helper's path inside a bundle by joining names alone, without looking at the disk;
 * the privileged step and install_package both return an error at once and leave the paths they
 * are given untouched.
 */
#include "corvane/bundle/install.h"

namespace corvane::bundle {

std::filesystem::path helper_path(const std::filesystem::path& bundle) {
  return bundle / "Contents" / "Resources" / kHelperName;
}

PrivilegedStep pkexec_step(std::filesystem::path helper) {
  return [helper = std::move(helper)](const std::filesystem::path&,
                                      const std::filesystem::path&) -> Status {
    return make_error("the privileged step is not available yet: " + helper.string());
  };
}

Status install_package(const std::filesystem::path&, std::span<const std::byte>,
                       const PrivilegedStep&) {
  return make_error("installation is not available yet");
}

}  // namespace corvane::bundle
