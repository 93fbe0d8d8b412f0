// What the guard and each start of the program do about an update on trial, as pure
// decisions on what they see; the code that acts on them is guard.h and the program's.
#pragma once

#include <optional>

#include "corvane/semver.h"
#include "corvane/update_trial/trial_record.h"

namespace corvane::update_trial {

// What the guard sees at one look.
struct GuardObservation {
  bool healthy = false;     // the record says the new version has shown a page
  bool ended = false;       // the new version's process has ended
  bool past_limit = false;  // the time limit has passed
};

enum class GuardVerdict {
  wait,
  keep_new_version,  // remove the kept bundle and the record
  restore_previous,  // end the new version, put the kept bundle back, start it
};

// A version that has shown a page is kept, even when it has ended since (the user quit,
// or it restarted into a newer version); one that ended before, or has not shown a page
// within the limit, is replaced by the previous version.
GuardVerdict judge(const GuardObservation& seen);

// What a start of the program sees of a trial of its own bundle.
struct StartView {
  std::optional<TrialRecord> record;  // of this bundle; nullopt when there is none
  Version running;                    // the version of the program that starts
  bool guard_running = false;         // the record's guard is still alive
};

enum class Settlement {
  nothing,
  // Before the window: the new version started outside its trial (its guard is gone and
  // it never showed a page); a new guard of the previous version starts it again.
  hand_to_new_guard,
  // After the first page: the new version under its guard says that it runs.
  mark_healthy,
  // After the first page: the new version has run; the kept bundle and the record go.
  finish_kept_new,
  // After the first page: the previous version is back; the failed version is
  // remembered, the user told once, the record and the kept (failed) bundle go.
  tell_restored,
  // After the first page: a version that is neither of the trial's runs (put there by
  // hand); the record and the kept bundle go.
  drop_record,
};

// The decision when the program starts, before it shows a window.
Settlement settle_at_start(const StartView& view);

// The decision once its main window has shown its first page.
Settlement settle_after_first_page(const StartView& view);

}  // namespace corvane::update_trial
