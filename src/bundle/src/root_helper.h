// What the replace-bundle helper does with administrator rights. pkexec runs it for a
// user who may not replace the installed bundle; that user chooses its standard input and
// nothing else, so the helper decides everything that matters itself: it acts only on the
// bundle it lies in, only when nobody but the administrator can change that bundle or
// the folders above it, and installs only a package signed with the program's own key
// whose version is newer than the installed one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "corvane/result.h"

namespace corvane::bundle {

struct HelperSettings {
  // The helper's own path, as the kernel names the running executable.
  std::filesystem::path executable;
  // Who must own the bundle, the helper and every folder above them (root).
  uid_t owner = 0;
  // Where the folders above them are checked from: the root folder. Tests set a folder of
  // their own, which they have made safe, when they run below one that is not (a checkout
  // in /tmp).
  std::filesystem::path checked_from = "/";
  // Base64 of the minisign public key every package must verify under.
  std::string public_key_base64;
  // A larger package is refused before it is read.
  std::uint64_t max_package_size = std::uint64_t{1} << 30;
};

// The two bundles a helper acts on, both found from the helper's own path: the installed
// bundle (<Name>.app) and the kept previous one beside it (.<Name>.app.kept). The helper
// lies in Contents/Resources of one of them.
struct HelperBundles {
  std::filesystem::path installed;
  std::filesystem::path kept;
  bool runs_from_kept = false;
};
Result<HelperBundles> bundles_of_helper(const std::filesystem::path& executable);

// Reads a signed package from `input_fd` (corvane/bundle/package_handover.h), verifies it,
// checks that its version is newer than the installed bundle's (the CFBundleVersion of
// their Info.plists), unpacks it beside the installed bundle and swaps it into place,
// keeping the previous bundle. Only the installed bundle's own helper installs. Nothing is written
// before the signature has verified; a refused package leaves nothing behind.
Status install_signed_package(const HelperSettings& settings, int input_fd);

// Puts the kept bundle back in place of the installed one.
Status restore_kept(const HelperSettings& settings);

// The polkit actions of the helper for the bundles where it lies: one to update
// (com.velmora.desktop.update, the installed bundle's helper) and one to restore
// (com.velmora.desktop.restore, the kept bundle's helper), so that one rule on the
// prefix com.velmora.desktop. covers both roads.
std::string polkit_policy(const HelperBundles& bundles);

}  // namespace corvane::bundle
