#include "corvane/bundle/kept_bundle.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bundle_shape.h"
#include "corvane/bundle/info_plist.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"
#include "file_tree.h"
#include "leftovers.h"
#include "swap.h"

namespace corvane::bundle {
namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::filesystem::path kept_bundle_path(const std::filesystem::path& bundle) {
  return bundle.parent_path() / ("." + bundle.filename().string() + ".kept");
}

bool has_kept_bundle(const std::filesystem::path& bundle) {
  return is_folder(kept_bundle_path(bundle));
}

Status keep_previous_bundle(const std::filesystem::path& previous,
                            const std::filesystem::path& bundle) {
  const std::filesystem::path kept = kept_bundle_path(bundle);
  if (auto removed = remove_tree(kept); !removed) return removed;
  if (::rename(previous.c_str(), kept.c_str()) != 0) {
    return os_error("Could not keep the previous app at " + kept.string(), errno);
  }
  return sync_folder(bundle.parent_path());
}

Status restore_kept_bundle(const std::filesystem::path& bundle, bool* permission_denied) {
  if (permission_denied != nullptr) *permission_denied = false;
  const std::filesystem::path kept = kept_bundle_path(bundle);
  {
    UniqueFd kept_fd(::open(kept.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!kept_fd.valid()) return os_error("No previous app is kept at " + kept.string(), errno);
    if (auto ours = check_new_bundle(kept_fd.get(), program_bundle_identifier()); !ours) {
      return ours;
    }
  }
  // Without the exchange, the bundle in place is renamed into a folder of the installer's
  // pattern first, which the next installation removes if this one cannot.
  const std::string name = bundle.filename().string();
  int error_number = 0;
  auto aside =
      make_temp_folder(bundle.parent_path(), temp_prefix(name, kPreviousTag), &error_number);
  if (!aside) {
    if (permission_denied != nullptr) *permission_denied = is_permission_error(error_number);
    return aside.error();
  }
  TempFolder backup(*aside);
  const SwapOutcome outcome = swap_into_place(kept, bundle, backup.path());
  switch (outcome.kind) {
    case SwapOutcome::Kind::swapped:
      break;
    case SwapOutcome::Kind::lost_track:
      backup.keep();
      return make_error(outcome.error.message + "; the new app is kept at " +
                        outcome.previous.string());
    case SwapOutcome::Kind::permission_denied:
      if (permission_denied != nullptr) *permission_denied = true;
      return outcome.error;
    case SwapOutcome::Kind::failed:
      return outcome.error;
  }
  if (auto synced = sync_folder(bundle.parent_path()); !synced) return synced;
  // The bundle that failed goes: after an exchange it lies at the kept path, after the
  // renames in the backup folder, which goes with it.
  if (outcome.previous == kept) return remove_tree(kept);
  return {};
}

Status discard_kept_bundle(const std::filesystem::path& bundle) {
  // Beside a bundle that only the administrator may replace, the kept one is the
  // administrator's too; it stays until the next installation.
  if (::access(bundle.parent_path().c_str(), W_OK) != 0 && errno == EACCES) return {};
  return remove_tree(kept_bundle_path(bundle));
}

}  // namespace corvane::bundle
