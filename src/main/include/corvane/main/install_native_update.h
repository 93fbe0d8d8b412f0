// The native update flow: asks the update server for a newer version of the program,
// downloads and verifies its package, installs it over the bundle and restarts into it.
// At launch it is silent (a failure is one line on standard error), and where installing
// would ask for an administrator's password it installs nothing: it tells the user once
// for each version, with a notification whose button is "Check for Updates…". Started by
// the user it reports every outcome but a restart in a message dialog.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"
#include "corvane/shell/app.h"
#include "corvane/shell/dialog.h"
#include "corvane/shell/notification.h"

namespace corvane::main {

inline constexpr std::string_view kUpToDateTitle = "Corvane is up to date";
inline constexpr std::string_view kUpdateFailedTitle = "Update check failed";
inline constexpr std::string_view kUpdateFailedMessage =
    "Corvane could not check for a native update.\n\n";
inline constexpr std::string_view kLaunchFailurePrefix = "native update check failed: ";
inline constexpr std::string_view kNotAgainTitle = "Update not installed";
inline constexpr std::string_view kReadyToInstallBody =
    "Installing it needs an administrator's password.";
// One notice on the desktop at a time: a newer version's takes the older one's place.
inline constexpr std::string_view kReadyToInstallId = "update-ready-to-install";

// "Corvane 7.0.3 is ready to install"
std::string ready_to_install_title(std::string_view version);

// The notice of the launch check that `version` is published and that installing it asks
// for an administrator's password; its button (and a click on it) is the menu's "Check
// for Updates…", which installs it, asking for the password.
corvane::shell::Notification ready_to_install_notice(std::string_view version);

// "Corvane 7.0.2 is already the latest native version."
std::string up_to_date_message(std::string_view version);

// "Corvane 7.0.3 could not start on this computer before, so Corvane 7.0.2 was restored;
// it is not installed again. A newer version will be."
std::string not_again_message(std::string_view failed, std::string_view version);

// What a check found published.
enum class Published {
  nothing_newer,
  newer,
  failed_here,  // a newer version, but one that could not start here and was undone
};

// The steps of one run, in order. The program's are the updater library's; tests give
// fakes. Each step runs on a worker thread of the async runtime.
class UpdateSteps {
 public:
  virtual ~UpdateSteps() = default;
  virtual corvane::Status create() = 0;
  virtual corvane::Result<Published> check() = 0;
  // Whether installing over the bundle needs administrator rights, so that it would ask
  // for a password. Asked only at launch, after a check found a newer version.
  virtual bool needs_administrator_rights() const { return false; }
  // Records that the user is told the found version is ready to install; false when that
  // version is the one the user was last told of (at an earlier start).
  virtual bool note_ready_notice() { return true; }
  // Downloads the package and verifies its signature; nothing is written to disk.
  virtual corvane::Status download() = 0;
  virtual corvane::Status install() = 0;
  // The command the restart after an installation goes through (empty: none).
  virtual std::vector<std::string> restart_launcher() const { return {}; }
  // The version the check found.
  virtual std::string found_version() const { return {}; }
};

enum class UpdateOutcome {
  installed,
  up_to_date,
  failed_here,
  ready_to_install,  // at launch: newer, but installing it needs an administrator's password
  failed,
};

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::failed;
  std::string error;                  // the failure's display text
  std::string version;                // failed_here, ready_to_install: the version found
  std::vector<std::string> launcher;  // installed: what the restart goes through
  bool told_before = false;           // ready_to_install: the user knows of that version
};

// create → check → download → install; the first failing step ends the run, and so
// does a published version that could not start here. A run at launch (not
// `user_initiated`) ends before the download where installing needs administrator
// rights: no password is asked for that the user did not ask for.
UpdateResult run_update_steps(UpdateSteps& steps, bool user_initiated);

// Where a run's outcome goes.
struct UpdateReporter {
  std::function<void(corvane::shell::MessageDialog)> show_dialog;
  std::function<void(std::string_view line)> write_stderr_line;
  std::function<void(std::vector<std::string> launcher)> restart;
  std::function<void(corvane::shell::Notification)> notify;
  // Starts a run of the user's, as "Check for Updates…" does.
  std::function<void()> check_for_updates;
};

// Installed: restart, in both modes. Up to date: the up-to-date dialog when the user
// asked, nothing at launch; the same for a version that could not start here, with a
// dialog that says so. Ready to install (a launch run's outcome): the notice, unless the
// user was told of that version before; when the user chose "Check for Updates…" while
// that run was under way, their own run instead, which installs. Failed: the failure
// dialog when the user asked, the standard-error line at launch.
void report_update(const UpdateResult& result, bool user_initiated, std::string_view version,
                   const UpdateReporter& to);

// Runs of the flow never overlap, so there are never two downloads or installations at
// once. A start while a run is active starts nothing; when the user starts one during a
// run that began at launch, that run reports its outcome to the user instead.
class UpdateRunSlot {
 public:
  // True when the caller is to start a run now.
  bool begin(bool user_initiated);
  // Ends the active run; true when it reports to the user.
  bool end();

 private:
  std::mutex mutex_;
  bool active_ = false;
  bool user_initiated_ = false;
};

// The process's one slot.
UpdateRunSlot& update_run_slot();

// One run of the flow as a detached task on the async runtime, with `steps` (made on the
// main thread) and the dialog service of `app`. An installed update restarts `app` on the
// main thread.
void start_update_run(corvane::shell::App& app, std::unique_ptr<UpdateSteps> steps,
                      bool user_initiated);

// The program's update operation: start_update_run with the updater library's steps,
// configured from the application context. Called on the main thread; returns at once.
void install_native_update(corvane::shell::App& app, bool user_initiated);

// How setup and the menu start the flow; tests swap it.
using UpdateStarter = std::function<void(corvane::shell::App& app, bool user_initiated)>;

}  // namespace corvane::main
