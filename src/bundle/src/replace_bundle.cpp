#include "replace_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "bundle_shape.h"
#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/bundle_paths.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"
#include "file_tree.h"
#include "leftovers.h"
#include "swap.h"

namespace corvane::bundle {
namespace {

Result<UniqueFd> open_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return os_error("Could not open " + path.string(), errno);
  return fd;
}

// Administrator rights act only on a bundle of this program: a <Name>.app folder (never
// a link) whose Info.plist has the program's bundle identifier. Its status, when it is.
Result<struct stat> check_installed_bundle(const std::filesystem::path& bundle) {
  if (!is_bundle_name(bundle.filename().string())) {
    return make_error(bundle.string() + " is not an app bundle");
  }
  auto installed = open_folder(bundle);
  if (!installed) return installed.error();
  if (auto ours = check_bundle_identifier(installed->get(), program_bundle_identifier()); !ours) {
    return make_error(bundle.string() + " is not a Corvane app: " + ours.error().message);
  }
  struct stat status {};
  if (::fstat(installed->get(), &status) != 0) {
    return os_error("Could not read " + bundle.string(), errno);
  }
  return status;
}

}  // namespace

Status replace_bundle(const std::filesystem::path& extracted_path,
                      const std::filesystem::path& bundle_path) {
  if (!extracted_path.is_absolute() || !bundle_path.is_absolute()) {
    return make_error("Both paths must be absolute");
  }
  const std::filesystem::path extracted = extracted_path.lexically_normal();
  const std::filesystem::path bundle = bundle_path.lexically_normal();
  const std::string name = bundle.filename().string();
  const std::filesystem::path parent = bundle.parent_path();

  // Administrator rights replace only a bundle of this program...
  auto installed_status = check_installed_bundle(bundle);
  if (!installed_status) return installed_status.error();

  // ...and only with a folder the installer made for it.
  if (!is_temp_name(extracted.filename().string(), name, kUpdateTag)) {
    return make_error(extracted.string() + " is not a folder the installer made for " + name);
  }
  auto source = open_folder(extracted);
  if (!source) return source.error();
  struct stat source_status {};
  if (::fstat(source->get(), &source_status) != 0) {
    return os_error("Could not read " + extracted.string(), errno);
  }
  source->reset();

  remove_leftovers(bundle, extracted);

  // The new bundle takes the place of the installed one by renames, from a sibling folder.
  // A folder elsewhere (the installer could not write beside the bundle) is copied into
  // one first. Either way the folder is this helper's from here on: it goes on failure,
  // and after an exchange it holds the previous bundle.
  TempFolder fresh;
  if (extracted.parent_path() == parent) {
    fresh = TempFolder(extracted);
  } else {
    auto staging = make_temp_folder(parent, temp_prefix(name, kUpdateTag));
    if (!staging) return staging.error();
    fresh = TempFolder(*staging);
    if (auto copied = copy_tree(extracted, fresh.path()); !copied) return copied;
    if (::chmod(fresh.path().c_str(), source_status.st_mode & 0777) != 0) {
      return os_error("Could not set the mode of the new app", errno);
    }
  }

  {
    auto fresh_fd = open_folder(fresh.path());
    if (!fresh_fd) return fresh_fd.error();
    // The installed bundle's owner owns the new one, and once the tree is no longer its
    // maker's, what is checked below is what is installed.
    if (auto taken =
            take_over_tree(fresh_fd->get(), installed_status->st_uid, installed_status->st_gid);
        !taken) {
      return taken;
    }
    if (auto checked = check_new_bundle(fresh_fd->get(), program_bundle_identifier()); !checked) {
      return checked;
    }
    if (auto synced = sync_file_system(fresh_fd->get(), "the new app"); !synced) return synced;
  }

  auto backup_path = make_temp_folder(parent, temp_prefix(name, kPreviousTag));
  if (!backup_path) return backup_path.error();
  TempFolder backup(*backup_path);

  SwapOutcome outcome = swap_into_place(fresh.path(), bundle, backup.path());
  switch (outcome.kind) {
    case SwapOutcome::Kind::swapped:
      // The previous bundle is kept beside the new one, once the swap is on the disk.
      if (auto synced = sync_folder(parent); !synced) return synced;
      return keep_previous_bundle(outcome.previous, bundle);
    case SwapOutcome::Kind::lost_track:
      backup.keep();
      return make_error(outcome.error.message + "; the previous app is kept at " +
                        outcome.previous.string());
    case SwapOutcome::Kind::permission_denied:
    case SwapOutcome::Kind::failed:
      break;
  }
  return outcome.error;
}

Status restore_bundle(const std::filesystem::path& bundle_path) {
  if (!bundle_path.is_absolute()) return make_error("The path must be absolute");
  const std::filesystem::path bundle = bundle_path.lexically_normal();
  if (auto installed = check_installed_bundle(bundle); !installed) return installed.error();
  // The kept bundle must be this program's too; restore_kept_bundle checks it.
  return restore_kept_bundle(bundle);
}

}  // namespace corvane::bundle
