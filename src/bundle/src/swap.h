// Putting a new bundle folder in place of the installed one.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "corvane/result.h"

namespace corvane::bundle {

struct SwapOptions {
  // Try the atomic exchange first; off forces the rename steps (tests, and file systems
  // that refuse the exchange take the same road by themselves).
  bool try_exchange = true;
  // Called with the name of each step just before it runs; tests use it to make a step
  // fail.
  std::function<void(std::string_view step)> before_step;
};

struct SwapOutcome {
  enum class Kind {
    swapped,            // `fresh` is at `bundle`; the previous bundle lies at `previous`
    permission_denied,  // nothing moved: the user may not rename the bundle
    failed,             // nothing lost: the bundle is still (or again) at its path
    lost_track,         // the previous bundle could not be put back; it lies at `previous`
  };
  Kind kind = Kind::failed;
  std::filesystem::path previous;
  Error error;
};

// Name of the step in which the installed bundle has been moved into the backup folder
// and the new one is about to take its place.
inline constexpr std::string_view kStepMoveNewIntoPlace = "move new bundle into place";

// Puts the folder `fresh` at the path `bundle`, never leaving that path missing for
// longer than between two renames: an atomic exchange of the two folders where the file
// system allows it, otherwise the installed bundle is renamed into `backup_folder` and
// `fresh` renamed to `bundle`, with the installed bundle renamed back if that fails.
// All three paths must lie on one file system.
SwapOutcome swap_into_place(const std::filesystem::path& fresh, const std::filesystem::path& bundle,
                            const std::filesystem::path& backup_folder,
                            const SwapOptions& options = {});

// Reads errno after a refused rename: true when the refusal is about permission.
bool is_permission_error(int error_number);

}  // namespace corvane::bundle
