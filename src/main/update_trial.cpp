/*
 * Carries an update trial from one run of the program to the next, through a record file in the
 * state folder and a kept bundle of the replaced version. begin_trial writes the record and
 * returns the guard's command line; at a later start hand_over_to_new_guard may resume the trial
 * before the shell runs, and settle_trial_after_first_page closes it or marks it healthy. The
 * decisions come from corvane::update_trial; the code here loads the state they need, acts on them
 * and prints failures.
 */
#include "corvane/main/update_trial.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "corvane/async_runtime.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/bundle_paths.h"
#include "corvane/child_process.h"
#include "corvane/fatal.h"
#include "corvane/main_thread.h"
#include "corvane/program_place.h"
#include "corvane/state_folder.h"
#include "corvane/update_trial/decisions.h"
#include "corvane/update_trial/failed_versions.h"
#include "corvane/update_trial/guard.h"
#include "corvane/update_trial/trial_record.h"
#include "corvane/updater/updater.h"

namespace corvane::main {
namespace {

namespace trial = corvane::update_trial;

// The guard is looked up in the kept bundle, so a trial can be neither begun nor resumed once that
// bundle is gone.
std::filesystem::path kept_guard(const std::filesystem::path& bundle) {
  return resource_in_bundle(bundle::kept_bundle_path(bundle), trial::kGuardName);
}

// The record of this bundle's trial, if any; one that cannot be read is said and dropped.
std::optional<trial::TrialRecord> this_bundles_record(const TrialPlace& place) {
  const auto file = trial::trial_record_file(place.state_folder);
  auto record = trial::load_trial_record(file);
  if (!record) {
    write_stderr_line("the update record is dropped: " + record.error().message);
    (void)trial::remove_trial_record(file);
    return std::nullopt;
  }
  // A record of another bundle counts as none but stays on disk, unlike an unreadable one.
  if (!*record || (*record)->bundle != place.bundle) return std::nullopt;
  return std::move(*record);
}

trial::StartView view_of(const TrialPlace& place, std::optional<trial::TrialRecord> record) {
  // Worked out first, because the next line moves the record away; no record, or one without a
  // guard, gives false.
  const bool guard_running = record && record->guard && trial::is_running(*record->guard);
  return {std::move(record), place.running, guard_running};
}

void say_if_failed(const Status& status) {
  if (!status) write_stderr_line(status.error().message);
}

// The trial is over: the kept bundle and the record go.
void finish(const TrialPlace& place) {
  say_if_failed(bundle::discard_kept_bundle(place.bundle));
  say_if_failed(trial::remove_trial_record(trial::trial_record_file(place.state_folder)));
}

}  // namespace

std::string restored_message(const Version& failed, const Version& restored) {
  return "Corvane " + failed.to_string() + " could not start on this computer, so Corvane " +
         restored.to_string() + " was restored.";
}

Result<TrialPlace> trial_place(const config::AppContext& context) {
  TrialPlace place;
  const ProgramPlace& program = context.place;
  if (!program.state_folder) return program.state_folder.error();
  place.state_folder = *program.state_folder;
  if (!program.executable) return program.executable.error();
  place.executable = *program.executable;
  auto bundle = updater::bundle_path_for(place.executable);
  if (!bundle) return bundle.error();
  place.bundle = std::move(*bundle);
  place.running = context.version;
  // Compared as a double before it is converted: a configured 1e300 would not fit.
  const double seconds = std::min(context.config.updater.start_limit_seconds,
                                  static_cast<double>(trial::kLongestLimit.count()));
  // Whole seconds, rounded up: 2.1 gives 3. A value below 1, such as 0.5, gives 60, and so does
  // NaN, which passes through std::min here; infinity was already cut to kLongestLimit.
  place.limit = std::chrono::seconds(
      std::isfinite(seconds) && seconds >= 1 ? static_cast<long long>(std::ceil(seconds)) : 60);
  return place;
}

bool hand_over_to_new_guard(const TrialPlace& place, const std::vector<std::string>& arguments) {
  struct stat status {};
  if (::stat(trial::trial_record_file(place.state_folder).c_str(), &status) != 0) return false;
  const auto view = view_of(place, this_bundles_record(place));
  if (trial::settle_at_start(view) != trial::Settlement::hand_to_new_guard) return false;
  const std::filesystem::path guard = kept_guard(place.bundle);
  if (::access(guard.c_str(), X_OK) != 0) return false;  // nothing kept to go back to
  std::vector<std::string> command = trial::guard_command(guard, place.state_folder, place.limit);
  command.push_back(place.executable.string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto started = start_program(guard, command, /*own_session=*/true);
  if (!started) {
    write_stderr_line("the update could not be tried again: " + started.error().message);
    return false;
  }
  // On true, run() ends this process with status 0; on false it goes on to start the shell.
  return true;
}

void settle_update_trial(const TrialPlace& place,
                         const std::function<void(shell::MessageDialog)>& show_dialog) {
  auto record = this_bundles_record(place);
  if (!record) {
    // A bundle kept without a record (a stop between the installation and the record):
    // no trial can use it.
    if (bundle::has_kept_bundle(place.bundle))
      say_if_failed(bundle::discard_kept_bundle(place.bundle));
    return;
  }
  const auto view = view_of(place, record);
  switch (trial::settle_after_first_page(view)) {
    case trial::Settlement::nothing:
    case trial::Settlement::hand_to_new_guard:
      return;
    case trial::Settlement::mark_healthy:
      // The record and the kept bundle both stay in this case; just the stage on disk changes.
      record->stage = trial::TrialStage::healthy;
      say_if_failed(
          trial::save_trial_record(trial::trial_record_file(place.state_folder), *record));
      return;
    case trial::Settlement::finish_kept_new:
    case trial::Settlement::drop_record:
      finish(place);
      return;
    case trial::Settlement::tell_restored:
      // Stored before finish() deletes the record: a stop in between leaves the record for the
      // next run, where the reverse order would lose the failed version.
      say_if_failed(trial::remember_failed_version(trial::failed_versions_file(place.state_folder),
                                                   record->to));
      // Gone before the dialog shows: the user is told once, whatever happens next.
      finish(place);
      show_dialog({std::string(kRestoredTitle), restored_message(record->to, record->from),
                   shell::MessageKind::info});
      return;
  }
}

void settle_trial_after_first_page(shell::App& app, std::function<void()> next) {
  shell::MessageDialogService* dialogs = &app.dialogs();
  std::function<void(shell::MessageDialog)> show = [dialogs](shell::MessageDialog dialog) {
    dialogs->show(std::move(dialog), {});  // shown without waiting; the answer is not used
  };
  // The place is computed on the calling thread, as the captures are set up, so the worker does
  // not read the app's context. The dialog service is held by plain pointer and has to outlive the
  // task; show is called from the worker.
  async_runtime::spawn([place = trial_place(app.context()), show = std::move(show),
                        next = std::move(next)]() mutable {
    if (place) settle_update_trial(*place, show);
    (void)main_thread::post(std::move(next));
  });
}

bool failed_here(const TrialPlace& place, const Version& version) {
  return trial::has_failed(
      trial::load_failed_versions(trial::failed_versions_file(place.state_folder)), version);
}

Status no_trial_under_way(const TrialPlace& place) {
  const auto view = view_of(place, this_bundles_record(place));
  // A record whose guard has ended does not block a new update; begin_trial saves its own record
  // to the same file.
  if (view.record && view.guard_running) {
    return make_error("the last update is still being tried; try again in a minute");
  }
  return {};
}

std::vector<std::string> begin_trial(const TrialPlace& place, const Version& installed) {
  const std::filesystem::path guard = kept_guard(place.bundle);
  // No guard process is entered yet, so view_of reports none running for this record as it is
  // written here.
  const trial::TrialRecord record{place.bundle, place.running, installed, trial::TrialStage::trying,
                                  std::nullopt};
  Status recorded =
      ::access(guard.c_str(), X_OK) == 0
          ? trial::save_trial_record(trial::trial_record_file(place.state_folder), record)
          : make_error("no guard is kept at " + guard.string());
  if (!recorded) {
    write_stderr_line("the update starts untried: " + recorded.error().message);
    // Without a record no trial can use the kept bundle. The empty command returned below stands
    // for a start without a guard.
    say_if_failed(bundle::discard_kept_bundle(place.bundle));
    return {};
  }
  return trial::guard_command(guard, place.state_folder, place.limit);
}

}  // namespace corvane::main
