// Knobs of install_package that the program leaves at their defaults; the installer's
// tests use them to reach each road through the installation.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "corvane/bundle/install.h"

namespace corvane::bundle {

// Names of the steps of an installation, in their order, as before_step receives them.
// The swap in between announces its own steps: "exchange", or "move installed bundle
// aside" and "move new bundle into place".
namespace install_steps {
inline constexpr std::string_view kRemoveLeftovers = "remove leftovers";
inline constexpr std::string_view kMakeTemporaryFolders = "make temporary folders";
inline constexpr std::string_view kUnpack = "unpack";
inline constexpr std::string_view kCheckNewBundle = "check new bundle";
inline constexpr std::string_view kSyncNewBundle = "sync new bundle";
inline constexpr std::string_view kSyncSwap = "sync swap";
inline constexpr std::string_view kKeepPrevious = "keep previous bundle";
inline constexpr std::string_view kTouch = "touch";
inline constexpr std::string_view kRemoveTemporaryFolders = "remove temporary folders";
}  // namespace install_steps

struct InstallOptions {
  // Exchange the two folders atomically where the file system allows it; off takes the
  // rename steps that file systems without the exchange get.
  bool try_exchange = true;
  // Called with the name of each step of the installation just before it runs.
  std::function<void(std::string_view step)> before_step;
  // A further check of the unpacked bundle (open at `bundle_fd`) after the installer's
  // own, before it takes the installed bundle's place: the root helper's version check.
  std::function<Status(int bundle_fd)> accept_new_bundle;
};

Status install_package(const std::filesystem::path& bundle, const MemoryFile& tar_gz,
                       const PrivilegedStep& step, const InstallOptions& options);

}  // namespace corvane::bundle
