// The guard's verdicts, and what each start of either version does about a trial that a
// guard may have left at any step.
#include "corvane/update_trial/decisions.h"

#include <gtest/gtest.h>

namespace corvane::update_trial {
namespace {

Version v(const char* text) {
  return *Version::parse(text);
}

TEST(GuardVerdicts, HealthyWinsThenAnEndOrTheLimitRestores) {
  const struct {
    bool healthy, ended, past_limit;
    GuardVerdict verdict;
  } cases[] = {
      {false, false, false, GuardVerdict::wait},
      {true, false, false, GuardVerdict::keep_new_version},
      // Said it runs, then quit or restarted into a newer version: it is kept.
      {true, true, false, GuardVerdict::keep_new_version},
      {true, false, true, GuardVerdict::keep_new_version},
      {false, true, false, GuardVerdict::restore_previous},  // ended early
      {false, false, true, GuardVerdict::restore_previous},  // the time limit
      {false, true, true, GuardVerdict::restore_previous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.healthy << c.ended << c.past_limit);
    EXPECT_EQ(judge({c.healthy, c.ended, c.past_limit}), c.verdict);
  }
}

// The record as the guard leaves it at each of its steps, and what the next start of the
// new version (7.0.3) or of the previous one (7.0.2) does with it.
TEST(StartSettlements, EachStepAGuardMayDieAt) {
  const auto record = [](TrialStage stage) {
    return TrialRecord{"/Applications/Corvane.app", v("7.0.2"), v("7.0.3"), stage, {}};
  };
  const auto trying = record(TrialStage::trying);
  const auto healthy = record(TrialStage::healthy);
  const auto restored = record(TrialStage::restored);
  const struct {
    const char* name;
    std::optional<TrialRecord> record;
    const char* running;
    bool guard_running;
    Settlement at_start;
    Settlement after_first_page;
  } cases[] = {
      {"no update on trial", std::nullopt, "7.0.3", false, Settlement::nothing,
       Settlement::nothing},
      {"the new version under its guard", trying, "7.0.3", true, Settlement::nothing,
       Settlement::mark_healthy},
      {"guard gone before the new version showed a page: a new guard tries it", trying, "7.0.3",
       false, Settlement::hand_to_new_guard, Settlement::finish_kept_new},
      {"said it runs, guard still cleaning up", healthy, "7.0.3", true, Settlement::nothing,
       Settlement::nothing},
      {"said it runs, guard gone before removing the kept bundle", healthy, "7.0.3", false,
       Settlement::nothing, Settlement::finish_kept_new},
      {"guard put the previous bundle back and died before saying so", trying, "7.0.2", false,
       Settlement::nothing, Settlement::tell_restored},
      {"restored and started by the guard", restored, "7.0.2", false, Settlement::nothing,
       Settlement::tell_restored},
      {"restored, guard still running", restored, "7.0.2", true, Settlement::nothing,
       Settlement::tell_restored},
      {"the new version put back by hand after a restore", restored, "7.0.3", false,
       Settlement::nothing, Settlement::drop_record},
      {"the previous version put back by hand after the new one ran", healthy, "7.0.2", false,
       Settlement::nothing, Settlement::drop_record},
      {"another version installed by hand", trying, "7.1.0", false, Settlement::nothing,
       Settlement::drop_record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StartView view{c.record, v(c.running), c.guard_running};
    EXPECT_EQ(settle_at_start(view), c.at_start);
    EXPECT_EQ(settle_after_first_page(view), c.after_first_page);
  }
}

}  // namespace
}  // namespace corvane::update_trial
