// Installation of a verified update package over the application bundle: clear what
// interrupted installations left, unpack beside the bundle, check that the result is this
// program's bundle, put it on the disk, swap it into place, keep the previous bundle beside
// it, renew its date, clean up.
#include "corvane/bundle/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bundle_shape.h"
#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/install_options.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"
#include "extract.h"
#include "file_tree.h"
#include "leftovers.h"
#include "swap.h"

namespace corvane::bundle {
namespace {

constexpr const char* kPrivilegedStepFailed = "Failed to move the new app into place";
constexpr mode_t kDefaultBundleMode = 0755;

std::filesystem::path normalized(const std::filesystem::path& bundle) {
  std::error_code ec;
  auto path = std::filesystem::absolute(bundle, ec).lexically_normal();
  if (path.has_parent_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

// The two temporary folders of one installation. They live beside the bundle, on its
// file system, so that the swap is made of renames.
struct WorkFolders {
  TempFolder extraction;
  TempFolder backup;
};

// The work folders, or nothing when the bundle's folder refuses them for permission: then
// only the privileged step can install.
Result<std::optional<WorkFolders>> make_work_folders(const std::filesystem::path& bundle) {
  const std::string name = bundle.filename().string();
  const std::filesystem::path root = bundle.parent_path();
  int error_number = 0;
  auto extraction = make_temp_folder(root, temp_prefix(name, kUpdateTag), &error_number);
  if (!extraction && is_permission_error(error_number)) return std::optional<WorkFolders>();
  if (!extraction) return extraction.error();
  TempFolder owned_extraction(*extraction);
  auto backup = make_temp_folder(root, temp_prefix(name, kPreviousTag));
  if (!backup) return backup.error();
  return std::optional<WorkFolders>(WorkFolders{std::move(owned_extraction), TempFolder(*backup)});
}

// The new bundle folder gets the mode of the archive's top-level folder, or else keeps
// the installed bundle's; mkdtemp made it private.
Status set_root_mode(int root_fd, std::optional<mode_t> archived,
                     const std::filesystem::path& bundle) {
  mode_t mode = kDefaultBundleMode;
  struct stat installed {};
  if (archived) {
    mode = *archived;
  } else if (::stat(bundle.c_str(), &installed) == 0) {
    mode = installed.st_mode & kBundleModeMask;
  }
  if (::fchmod(root_fd, mode) != 0) return os_error("Could not set the mode of the new app", errno);
  return {};
}

Status run_privileged_step(const PrivilegedStep& step, const MemoryFile& package) {
  if (!step || !step(package)) return make_error(kPrivilegedStepFailed);
  return {};
}

}  // namespace

bool needs_administrator_rights(const std::filesystem::path& bundle) {
  const std::filesystem::path path = normalized(bundle);
  return ::access(path.parent_path().c_str(), W_OK | X_OK) != 0 ||
         ::access(path.c_str(), W_OK | X_OK) != 0;
}

Status install_package(const std::filesystem::path& bundle_path, const MemoryFile& tar_gz,
                       const PrivilegedStep& step) {
  return install_package(bundle_path, tar_gz, step, InstallOptions{});
}

Status install_package(const std::filesystem::path& bundle_path, const MemoryFile& tar_gz,
                       const PrivilegedStep& step, const InstallOptions& options) {
  const std::filesystem::path bundle = normalized(bundle_path);
  if (!bundle.has_filename() || !bundle.has_parent_path()) {
    return make_error("Failed to determine updater package extract path.");
  }
  auto announce = [&options](std::string_view step_name) {
    if (options.before_step) options.before_step(step_name);
  };

  // 1. What interrupted installations of this bundle left beside it.
  announce(install_steps::kRemoveLeftovers);
  remove_leftovers(bundle);

  // 2. Temporary folders. Where the user may not make them, the package goes to the root
  // helper as it is: this user unpacks nothing for it.
  announce(install_steps::kMakeTemporaryFolders);
  auto made = make_work_folders(bundle);
  if (!made) return made.error();
  if (!*made) return run_privileged_step(step, tar_gz);
  WorkFolders& work = **made;
  const std::filesystem::path extracted = work.extraction.path();

  {
    UniqueFd root(::open(extracted.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid()) return os_error("Could not open " + extracted.string(), errno);

    // 3. Unpack; a failure drops the extraction folder with whatever was written.
    announce(install_steps::kUnpack);
    auto unpacked = unpack_package(tar_gz, root.get());
    if (!unpacked) return unpacked.error();
    if (auto moded = set_root_mode(root.get(), unpacked->root_mode, bundle); !moded) return moded;

    // 4. Only this program's bundle may take the installed one's place.
    announce(install_steps::kCheckNewBundle);
    if (auto checked = check_new_bundle(root.get(), program_bundle_identifier()); !checked) {
      return checked;
    }
    if (options.accept_new_bundle) {
      if (auto accepted = options.accept_new_bundle(root.get()); !accepted) return accepted;
    }

    // 5. The new bundle's data reaches the disk before the swap makes it the program, so
    // that a power cut cannot leave a bundle of empty files in place.
    announce(install_steps::kSyncNewBundle);
    if (auto synced = sync_file_system(root.get(), "the new app"); !synced) return synced;
  }

  // 6. Swap the new bundle into place.
  SwapOptions swap_options{options.try_exchange, options.before_step};
  const SwapOutcome outcome = swap_into_place(extracted, bundle, work.backup.path(), swap_options);
  switch (outcome.kind) {
    case SwapOutcome::Kind::swapped:
      // The swap itself reaches the disk before the previous bundle moves again.
      announce(install_steps::kSyncSwap);
      if (auto synced = sync_folder(bundle.parent_path()); !synced) return synced;
      // Kept until the new version has shown that it runs on this computer.
      announce(install_steps::kKeepPrevious);
      if (auto kept = keep_previous_bundle(outcome.previous, bundle); !kept) return kept;
      break;
    case SwapOutcome::Kind::permission_denied:
      // What this user unpacked goes before the helper unpacks the package itself.
      work = WorkFolders();
      return run_privileged_step(step, tar_gz);
    case SwapOutcome::Kind::failed:
      return outcome.error;
    case SwapOutcome::Kind::lost_track:
      // Never delete the only copy of the installed app.
      work.backup.keep();
      return make_error(outcome.error.message + "; the previous app is kept at " +
                        outcome.previous.string());
  }

  // 7. Renew the bundle's access and modification dates, as touch would, so that the
  // system notices the new bundle; the outcome does not matter.
  announce(install_steps::kTouch);
  (void)::utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);

  // 8. Both temporary folders go; the previous bundle is kept beside the new one.
  announce(install_steps::kRemoveTemporaryFolders);
  work = WorkFolders();
  return {};
}

}  // namespace corvane::bundle
