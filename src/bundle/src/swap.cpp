#include "swap.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "corvane/os_error.h"

namespace corvane::bundle {
namespace {

void announce(const SwapOptions& options, std::string_view step) {
  if (options.before_step) options.before_step(step);
}

// The file system (or the kernel) cannot exchange: take the rename steps instead.
bool exchange_unsupported(int error_number) {
  return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP;
}

SwapOutcome failure(SwapOutcome::Kind kind, Error error, std::filesystem::path previous = {}) {
  return SwapOutcome{kind, std::move(previous), std::move(error)};
}

SwapOutcome swap_by_renames(const std::filesystem::path& fresh, const std::filesystem::path& bundle,
                            const std::filesystem::path& backup_folder,
                            const SwapOptions& options) {
  const std::filesystem::path previous = backup_folder / bundle.filename();
  announce(options, "move installed bundle aside");
  if (::rename(bundle.c_str(), previous.c_str()) != 0) {
    const int error_number = errno;
    if (is_permission_error(error_number)) {
      return failure(SwapOutcome::Kind::permission_denied,
                     os_error("Could not move the installed app", error_number));
    }
    return failure(SwapOutcome::Kind::failed,
                   os_error("Could not move the installed app", error_number));
  }
  // THE ONE WINDOW: between the rename above and the rename below, nothing lies at the
  // bundle path. Without an atomic exchange it cannot be closed, only kept this short:
  // the two renames follow each other with nothing in between (the announcement is a
  // test's hook, empty in the program). A crash here leaves the installed bundle in the
  // backup folder; leftovers are removed only while a bundle is in place, so that copy is
  // kept until someone puts it back.
  announce(options, kStepMoveNewIntoPlace);
  if (::rename(fresh.c_str(), bundle.c_str()) != 0) {
    const Error error = os_error("Could not move the new app into place", errno);
    if (::rename(previous.c_str(), bundle.c_str()) != 0) {
      return failure(SwapOutcome::Kind::lost_track, error, previous);
    }
    return failure(SwapOutcome::Kind::failed, error);
  }
  return SwapOutcome{SwapOutcome::Kind::swapped, previous, {}};
}

}  // namespace

bool is_permission_error(int error_number) {
  return error_number == EACCES || error_number == EPERM;
}

SwapOutcome swap_into_place(const std::filesystem::path& fresh, const std::filesystem::path& bundle,
                            const std::filesystem::path& backup_folder,
                            const SwapOptions& options) {
  if (options.try_exchange) {
    announce(options, "exchange");
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0) {
      return SwapOutcome{SwapOutcome::Kind::swapped, fresh, {}};
    }
    const int error_number = errno;
    if (is_permission_error(error_number)) {
      return failure(SwapOutcome::Kind::permission_denied,
                     os_error("Could not move the installed app", error_number));
    }
    if (!exchange_unsupported(error_number)) {
      return failure(SwapOutcome::Kind::failed,
                     os_error("Could not move the new app into place", error_number));
    }
  }
  return swap_by_renames(fresh, bundle, backup_folder, options);
}

}  // namespace corvane::bundle
