// Installing a verified update package over the application bundle.
//
// The package is a gzip-compressed tar archive whose entries all lie under one top-level
// folder (the name of that folder is not used). The bundle keeps its own name and place:
// its contents are replaced by the archive's contents, and the bundle path is never left
// missing, whatever step fails. Before the swap the new bundle must be this program's:
// its Contents/Info.plist has the program's bundle identifier and names an executable
// that Contents/MacOS holds. No file or folder of it is writable by group or others, and
// its data is on the disk before it takes the installed bundle's place. The bundle it
// replaces is kept beside it (corvane/bundle/kept_bundle.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvane/memory_file.h"
#include "corvane/result.h"

namespace corvane::bundle {

// The step that needs administrator rights, taken when the installing user may not
// write beside the bundle or rename it: hands the signed package, still unpacked, to the
// bundle's root helper, which verifies, unpacks and installs it itself (keeping the old
// bundle as the kept bundle). The installing thread waits for its outcome. Any error (the
// user cancelling the authentication included) makes the installation fail with
// "Failed to move the new app into place".
using PrivilegedStep = std::function<Status(const MemoryFile& package)>;

// The production privileged step: the main thread starts /usr/bin/pkexec with `helper`
// and "install" and receives its outcome without waiting for it; the installing thread
// writes the package with `signature_base64` (the manifest's Base64 signature text) to the
// helper's standard input (corvane/bundle/package_handover.h) and waits for the outcome.
// `helper` is the replace-bundle helper in the installed bundle; see helper_path().
PrivilegedStep pkexec_step(std::filesystem::path helper, std::string signature_base64);

// The same for any command (command[0] an absolute path, never a shell): the package goes
// to its standard input; exit status 0 is success. Fails when the task cannot be handed
// to the main thread, or the event loop drops it unrun.
PrivilegedStep main_thread_command_step(std::vector<std::string> command,
                                        std::string signature_base64);

// Where the replace-bundle helper lies inside a bundle.
std::filesystem::path helper_path(const std::filesystem::path& bundle);

// File name of the replace-bundle helper (Contents/Resources/<name> in the bundle).
inline constexpr const char* kHelperName = "corvane-replace-bundle";

// Whether this user may not replace `bundle` by renames: its folder, or the bundle folder
// itself (a renamed folder's ".." changes), is not writable for the user. Installing over
// such a bundle takes the privileged step. The launch check asks this before it downloads,
// so that it never asks for a password the user did not ask for.
bool needs_administrator_rights(const std::filesystem::path& bundle);

// Removes what interrupted installations of `bundle` left beside it, unpacks `tar_gz`
// beside `bundle`, checks it and swaps it into place; where the user may not do that, it
// hands the package to `step` instead, having written nothing. Runs to its end on the
// calling thread, which must not be the main thread: `step` waits for it.
Status install_package(const std::filesystem::path& bundle, const MemoryFile& tar_gz,
                       const PrivilegedStep& step);

}  // namespace corvane::bundle
