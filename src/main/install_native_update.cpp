/*
 * Takes an update from the check to the restart: a worker thread runs the steps in order and
 * condenses them into one UpdateResult, from which report_update() picks what the user gets to
 * see. The steps sit behind UpdateSteps; the library's version keeps the found update, the package
 * and the restart command between calls, so their order matters. A process-wide slot admits one
 * run at a time and remembers whether the user asked while it was busy. Restart, notification and
 * a renewed check are posted to the main thread, while dialogs and standard error are used
 * straight from the worker.
 */
#include "corvane/main/install_native_update.h"

#include <optional>
#include <utility>
#include <vector>

#include "corvane/async_runtime.h"
#include "corvane/bundle/install.h"
#include "corvane/fatal.h"
#include "corvane/main/app_menu.h"
#include "corvane/main/update_notice.h"
#include "corvane/main/update_trial.h"
#include "corvane/main_thread.h"
#include "corvane/memory_file.h"
#include "corvane/updater/updater.h"

namespace corvane::main {
namespace {

using corvane::shell::MessageDialog;
using corvane::shell::MessageKind;

// The updater library's steps. Each run has its own updater.
class LibraryUpdateSteps final : public UpdateSteps {
 public:
  LibraryUpdateSteps(corvane::updater::UpdaterSettings settings, corvane::Result<TrialPlace> place)
      : settings_(std::move(settings)), place_(std::move(place)) {}

  // Must succeed before check(), which dereferences the updater made here.
  corvane::Status create() override {
    auto updater = corvane::updater::Updater::create(settings_);
    if (!updater) return updater.error();
    updater_.emplace(std::move(*updater));
    return {};
  }
  // Keeps the found update for the later steps. Those that dereference update_ unchecked, from
  // needs_administrator_rights() to install(), may follow only an answer other than nothing_newer.
  corvane::Result<Published> check() override {
    auto found = updater_->check();
    if (!found) return found.error();
    update_ = std::move(*found);
    if (!update_) return Published::nothing_newer;
    auto version = corvane::Version::parse(update_->version);
    // Without a trial place, or with a version that does not parse, the failed versions cannot be
    // consulted and the update counts as newer.
    if (place_ && version && failed_here(*place_, *version)) return Published::failed_here;
    return Published::newer;
  }
  bool needs_administrator_rights() const override {
    return corvane::bundle::needs_administrator_rights(update_->bundle_path);
  }
  // True means the user has yet to be told. A notice that cannot be recorded also gives true, so
  // the failure costs a repeated notice and not a lost one.
  bool note_ready_notice() override {
    auto version = corvane::Version::parse(update_->version);
    if (!place_ || !version) return true;  // nowhere to remember it: told at every start
    auto first = note_update_notice(update_notice_file(place_->state_folder), *version);
    if (!first) {
      corvane::write_stderr_line("the update notice is not remembered: " + first.error().message);
      return true;
    }
    return *first;
  }
  corvane::Status download() override {
    // The program shows no download progress: both callbacks do nothing.
    auto package = update_->download([](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!package) return package.error();
    package_.emplace(std::move(*package));
    return {};
  }
  // Needs the package from download(). The trial check comes before the bundle is touched, and a
  // new trial is recorded only after the installation has succeeded.
  corvane::Status install() override {
    if (place_) {
      if (auto free = no_trial_under_way(*place_); !free) return free;
    }
    auto installed = update_->install(
        *package_, corvane::bundle::pkexec_step(corvane::bundle::helper_path(update_->bundle_path),
                                                update_->signature));
    if (!installed) return installed;
    auto version = corvane::Version::parse(update_->version);
    // Skipped without a place or a parsed version; launcher_ then stays empty and the restart goes
    // through no guard.
    if (place_ && version) launcher_ = begin_trial(*place_, *version);
    return {};
  }
  std::vector<std::string> restart_launcher() const override { return launcher_; }
  std::string found_version() const override { return update_ ? update_->version : ""; }

 private:
  corvane::updater::UpdaterSettings settings_;
  corvane::Result<TrialPlace> place_;
  std::vector<std::string> launcher_;
  std::optional<corvane::updater::Updater> updater_;
  std::optional<corvane::updater::Update> update_;
  std::optional<corvane::MemoryFile> package_;
};

// The executable path and the CA certificate are set only when the context has them; otherwise
// those fields keep their defaults.
corvane::updater::UpdaterSettings updater_settings(const corvane::config::AppContext& context) {
  corvane::updater::UpdaterSettings settings;
  settings.endpoints = context.config.updater.endpoints;
  settings.pubkey = context.config.updater.pubkey;
  settings.version = context.version;
  if (context.place.executable) settings.executable_path = *context.place.executable;
  if (!context.config.dev_ca_pem.empty()) settings.ca_pem = context.config.dev_ca_pem;
  return settings;
}

}  // namespace

std::string up_to_date_message(std::string_view version) {
  return "Corvane " + std::string(version) + " is already the latest native version.";
}

std::string not_again_message(std::string_view failed, std::string_view version) {
  return "Corvane " + std::string(failed) +
         " could not start on this computer before, so Corvane " + std::string(version) +
         " was restored; it is not installed again. A newer version will be.";
}

std::string ready_to_install_title(std::string_view version) {
  return "Corvane " + std::string(version) + " is ready to install";
}

corvane::shell::Notification ready_to_install_notice(std::string_view version) {
  return {std::string(kReadyToInstallId), ready_to_install_title(version),
          std::string(kReadyToInstallBody),
          corvane::shell::NotificationButton{std::string(kCheckUpdatesText),
                                             std::string(kCheckUpdatesId)}};
}

// The first step that fails ends the run with its error text, and no later step is called.
UpdateResult run_update_steps(UpdateSteps& steps, bool user_initiated) {
  const auto failed = [](const corvane::Error& error) {
    return UpdateResult{UpdateOutcome::failed, error.message, {}, {}};
  };
  if (auto created = steps.create(); !created) return failed(created.error());
  auto published = steps.check();
  if (!published) return failed(published.error());
  switch (*published) {
    case Published::nothing_newer:
      return {UpdateOutcome::up_to_date, {}, {}, {}};
    case Published::failed_here:
      return {UpdateOutcome::failed_here, {}, steps.found_version(), {}};
    case Published::newer:
      break;
  }
  // Asked before the download, so a launch run that would need a password fetches nothing. A
  // user's run skips this test and goes on to install().
  if (!user_initiated && steps.needs_administrator_rights()) {
    UpdateResult ready{UpdateOutcome::ready_to_install, {}, steps.found_version(), {}};
    // The two flags are opposites: the first launch that finds a version gets true for news and
    // stores told_before = false, the next one gets false and stores true.
    ready.told_before = !steps.note_ready_notice();
    return ready;
  }
  if (auto downloaded = steps.download(); !downloaded) return failed(downloaded.error());
  if (auto installed = steps.install(); !installed) return failed(installed.error());
  return {UpdateOutcome::installed, {}, {}, steps.restart_launcher()};
}

// `version` is the running version and result.version the found one. `user_initiated` is the
// slot's final word, which can be true for a run that started at launch.
void report_update(const UpdateResult& result, bool user_initiated, std::string_view version,
                   const UpdateReporter& to) {
  switch (result.outcome) {
    case UpdateOutcome::installed:
      to.restart(result.launcher);
      return;
    case UpdateOutcome::failed_here:
      if (user_initiated) {
        to.show_dialog({std::string(kNotAgainTitle), not_again_message(result.version, version),
                        MessageKind::info});
      }
      return;
    case UpdateOutcome::up_to_date:
      if (user_initiated) {
        to.show_dialog(
            {std::string(kUpToDateTitle), up_to_date_message(version), MessageKind::info});
      }
      return;
    case UpdateOutcome::ready_to_install:
      if (user_initiated) {
        // Reached only when the user asked during a launch run, since a run the user started never
        // ends as ready_to_install. The fresh run may go on to the installation.
        to.check_for_updates();
      } else if (!result.told_before) {
        to.notify(ready_to_install_notice(result.version));
      }
      return;
    case UpdateOutcome::failed:
      if (user_initiated) {
        to.show_dialog({std::string(kUpdateFailedTitle),
                        std::string(kUpdateFailedMessage) + result.error, MessageKind::error});
      } else {
        to.write_stderr_line(std::string(kLaunchFailurePrefix) + result.error);
      }
      return;
  }
}

// A request during a run is refused but not forgotten. Example: a launch run holds the slot with
// false, the user asks, begin(true) returns false and sets the flag, and end() later returns true,
// so the launch run's result is shown to the user.
bool UpdateRunSlot::begin(bool user_initiated) {
  std::lock_guard lock(mutex_);
  if (active_) {
    user_initiated_ = user_initiated_ || user_initiated;
    return false;
  }
  active_ = true;
  user_initiated_ = user_initiated;
  return true;
}

bool UpdateRunSlot::end() {
  std::lock_guard lock(mutex_);
  active_ = false;
  // The flag is read and cleared under the same lock that frees the slot, so a request either
  // counts for the ending run or starts its own.
  return std::exchange(user_initiated_, false);
}

UpdateRunSlot& update_run_slot() {
  static UpdateRunSlot slot;
  return slot;
}

// The posted tasks hold `app` by reference, so it has to outlive the run.
void start_update_run(corvane::shell::App& app, std::unique_ptr<UpdateSteps> steps,
                      bool user_initiated) {
  auto* dialogs = &app.dialogs();
  // A refused run drops its steps here; its request survives only as the slot's flag.
  if (!update_run_slot().begin(user_initiated)) return;

  UpdateReporter reporter;
  reporter.show_dialog = [dialogs](MessageDialog dialog) {
    dialogs->show(std::move(dialog), {});  // shown without waiting; the answer is not used
  };
  reporter.write_stderr_line = corvane::write_stderr_line;
  // The restart belongs to the main thread; this run ends here and the new version starts.
  reporter.restart = [&app](std::vector<std::string> launcher) {
    (void)corvane::main_thread::post(
        [&app, launcher = std::move(launcher)] { app.restart(launcher); });
  };
  reporter.notify = [&app](corvane::shell::Notification notice) {
    (void)corvane::main_thread::post(
        [&app, notice = std::move(notice)] { app.send_notification(notice); });
  };
  // The slot is free by then, because end() is called before report_update(); otherwise the new
  // run would be refused.
  reporter.check_for_updates = [&app] {
    (void)corvane::main_thread::post([&app] { install_native_update(app, true); });
  };
  const std::string version = app.context().version.to_string();

  // Shared ownership keeps the worker's lambda copyable, which a captured unique_ptr would not.
  std::shared_ptr<UpdateSteps> shared_steps = std::move(steps);
  corvane::async_runtime::spawn([shared_steps, reporter, version, user_initiated] {
    const UpdateResult result = run_update_steps(*shared_steps, user_initiated);
    // An installed update keeps the slot until the restart: no run may start over it.
    const bool to_user =
        result.outcome == UpdateOutcome::installed ? false : update_run_slot().end();
    report_update(result, to_user, version, reporter);
  });
}

void install_native_update(corvane::shell::App& app, bool user_initiated) {
  start_update_run(app,
                   std::make_unique<LibraryUpdateSteps>(updater_settings(app.context()),
                                                        trial_place(app.context())),
                   user_initiated);
}

}  // namespace corvane::main
