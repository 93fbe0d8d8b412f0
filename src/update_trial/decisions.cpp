#include "corvane/update_trial/decisions.h"

namespace corvane::update_trial {

GuardVerdict judge(const GuardObservation& seen) {
  if (seen.healthy) return GuardVerdict::keep_new_version;
  if (seen.ended || seen.past_limit) return GuardVerdict::restore_previous;
  return GuardVerdict::wait;
}

Settlement settle_at_start(const StartView& view) {
  if (!view.record) return Settlement::nothing;
  const TrialRecord& record = *view.record;
  if (record.stage == TrialStage::trying && !view.guard_running && view.running == record.to) {
    return Settlement::hand_to_new_guard;
  }
  return Settlement::nothing;
}

Settlement settle_after_first_page(const StartView& view) {
  if (!view.record) return Settlement::nothing;
  const TrialRecord& record = *view.record;
  if (view.running == record.to) {
    switch (record.stage) {
      case TrialStage::trying:
        return view.guard_running ? Settlement::mark_healthy : Settlement::finish_kept_new;
      case TrialStage::healthy:
        // The guard removes what is left while it runs.
        return view.guard_running ? Settlement::nothing : Settlement::finish_kept_new;
      case TrialStage::restored:
        // Restored, and yet the new version is in place again (put back by hand).
        return Settlement::drop_record;
    }
  }
  if (view.running == record.from) {
    switch (record.stage) {
      case TrialStage::restored:
        return Settlement::tell_restored;
      case TrialStage::trying:
        // The guard put the previous bundle back and ended before it said so.
        return view.guard_running ? Settlement::nothing : Settlement::tell_restored;
      case TrialStage::healthy:
        // The new version ran, and the previous one is in place again (by hand).
        return Settlement::drop_record;
    }
  }
  return Settlement::drop_record;
}

}  // namespace corvane::update_trial
