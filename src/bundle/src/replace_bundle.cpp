#include "replace_bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "file_tree.h"
#include "os_error.h"
#include "swap.h"

namespace corvane::bundle {
namespace {

Result<struct stat> folder_status(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    return os_error("Could not read " + path.string(), errno);
  if (!S_ISDIR(status.st_mode)) return make_error(path.string() + " is not a folder");
  return status;
}

}  // namespace

Status replace_bundle(const std::filesystem::path& extracted, const std::filesystem::path& bundle) {
  if (!extracted.is_absolute() || !bundle.is_absolute() || !bundle.has_filename()) {
    return make_error("Both paths must be absolute");
  }
  auto fresh_status = folder_status(extracted);
  if (!fresh_status) return fresh_status.error();
  auto bundle_status = folder_status(bundle);
  if (!bundle_status) return bundle_status.error();
  const std::filesystem::path parent = bundle.parent_path();
  auto parent_status = folder_status(parent);
  if (!parent_status) return parent_status.error();
  const std::string name = bundle.filename().string();

  // Renames need one file system: a new bundle elsewhere is copied beside the old one.
  std::optional<TempFolder> staging;
  std::filesystem::path fresh = extracted;
  if (fresh_status->st_dev != parent_status->st_dev) {
    auto made = make_temp_folder(parent, "." + name + ".update-");
    if (!made) return made.error();
    staging.emplace(*made);
    if (auto copied = copy_tree(extracted, *made); !copied) return copied;
    if (::chmod(made->c_str(), fresh_status->st_mode & 0777) != 0) {
      return os_error("Could not set the mode of the new app", errno);
    }
    fresh = *made;
  }

  auto backup_path = make_temp_folder(parent, "." + name + ".previous-");
  if (!backup_path) return backup_path.error();
  TempFolder backup(*backup_path);

  SwapOutcome outcome = swap_into_place(fresh, bundle, backup.path());
  switch (outcome.kind) {
    case SwapOutcome::Kind::swapped:
      // After an exchange the previous bundle lies where the new one was.
      return remove_tree(outcome.previous);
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

}  // namespace corvane::bundle
