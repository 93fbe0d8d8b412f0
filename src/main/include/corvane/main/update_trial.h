// The program's side of an update on trial (corvane/update_trial): after an installation
// it records the trial and restarts through the guard of the version it is; at each
// start it finishes what a trial left.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/result.h"
#include "corvane/semver.h"
#include "corvane/shell/app.h"
#include "corvane/shell/dialog.h"

namespace corvane::main {

inline constexpr std::string_view kRestoredTitle = "Update could not start";

// "Corvane 7.0.3 could not start on this computer, so Corvane 7.0.2 was restored."
std::string restored_message(const Version& failed, const Version& restored);

// Where this program keeps a trial: its state folder and its bundle, its version and the
// time a new version has to show its first page.
struct TrialPlace {
  std::filesystem::path state_folder;
  std::filesystem::path bundle;
  std::filesystem::path executable;
  Version running;
  std::chrono::seconds limit{60};
};

// The place of the running program, from the program's place in its context; an error
// when it has no home or runs outside a bundle (nothing is tried then).
Result<TrialPlace> trial_place(const config::AppContext& context);

// Before any window: when this is a new version whose trial was left unfinished (its
// guard ended before it showed a page), a new guard of the kept version is started to
// try it again with `arguments`, and true says that this process is to end at once.
// Costs one look for a file when nothing is on trial.
bool hand_over_to_new_guard(const TrialPlace& place, const std::vector<std::string>& arguments);

// Once the main window has shown its first page, off the main thread: says to the guard
// that this version runs, or finishes a trial that ended (the kept bundle goes; a
// restored version tells the user once through `show_dialog`).
void settle_update_trial(const TrialPlace& place,
                         const std::function<void(shell::MessageDialog)>& show_dialog);

// The main window has shown its first page: the trial of `app`'s place is settled on a
// worker thread (as settle_update_trial, telling a restored version through the app's
// message dialogs, or on standard error without them), then `next` runs on the main
// thread. Whatever the update flow's configuration, this is the program's one "started
// fine" for the guard.
void settle_trial_after_first_page(shell::App& app, std::function<void()> next);

// Whether the versions that could not start here include `version`.
bool failed_here(const TrialPlace& place, const Version& version);

// Fails while the last update's trial is under way: no installation replaces the bundle
// that its guard may put back.
Status no_trial_under_way(const TrialPlace& place);

// After an installation of `installed` over the bundle: records its trial and returns the
// command the restart goes through (the kept bundle's guard). Without a record (no
// state folder), the kept bundle goes and the restart starts the new version directly:
// an empty command.
std::vector<std::string> begin_trial(const TrialPlace& place, const Version& installed);

}  // namespace corvane::main
