/*
 * Runs a new version as a child process and settles its trial. run_guard writes its own process
 * mark into the trial record, starts the child and then polls two things until judge decides:
 * whether the child has ended, and the stage in the record, which the new version changes from its
 * own process. The outcome goes to keep_new_version, which clears up, or to restore_previous,
 * which stops the child, puts the kept bundle back and starts it.
 */
#include "corvane/update_trial/guard.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <thread>

#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/child_process.h"
#include "corvane/update_trial/decisions.h"
#include "corvane/update_trial/failed_versions.h"
#include "corvane/update_trial/trial_record.h"

namespace corvane::update_trial {
namespace {

using Clock = std::chrono::steady_clock;

// How often stop() looks whether the process has ended during the grace period.
constexpr std::chrono::milliseconds kStopLook{50};

void say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", kGuardName, line.c_str());
}

// The new version's process, while the guard has not reaped it.
class Watched {
 public:
  // `pid` is 0 when it could not be started.
  explicit Watched(pid_t pid) : pid_(pid) {}

  // Also reaps the process. With WNOHANG, waitpid returns 0 only while the child still runs; its
  // id or an error both count as ended.
  bool ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return false;
    // Once reaped, the id may be given to another process, so it is forgotten here and a later
    // stop() sends no signal to it.
    pid_ = 0;
    return true;
  }

  // Asks it to end, and makes it end when it has not within `grace`.
  void stop(std::chrono::milliseconds grace) {
    if (ended()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
      if (ended()) return;
      std::this_thread::sleep_for(kStopLook);
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait blocks only until the process is gone, and it leaves
    // no zombie behind.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// A record that is missing or cannot be read counts as not healthy, so the guard goes on looking
// until the child ends or the limit passes.
bool marked_healthy(const std::filesystem::path& record_file) {
  auto record = load_trial_record(record_file);
  return record && *record && (*record)->stage == TrialStage::healthy;
}

int keep_new_version(const std::filesystem::path& record_file, const TrialRecord& record) {
  // Failures to clear up are only reported: the new version runs, so the guard still exits with 0.
  if (auto discarded = bundle::discard_kept_bundle(record.bundle); !discarded) {
    say("the previous version stays beside the new one: " + discarded.error().message);
  }
  if (auto removed = remove_trial_record(record_file); !removed) say(removed.error().message);
  return 0;
}

int restore_previous(const GuardSettings& settings, const std::filesystem::path& record_file,
                     TrialRecord record, Watched& watched) {
  // The new version must have ended before its bundle is replaced.
  watched.stop(settings.stop_grace);
  bool denied = false;
  Status restored = bundle::restore_kept_bundle(record.bundle, &denied);
  // The privileged way is tried only when the plain one was denied, not after other failures.
  if (!restored && denied && settings.privileged_restore) {
    restored = settings.privileged_restore(record.bundle);
  }
  if (!restored) {
    say("Corvane " + record.to.to_string() + " did not start, and Corvane " +
        record.from.to_string() + " could not be put back: " + restored.error().message);
    // The record keeps its stage `trying` here, and the version is not remembered as failed.
    return 1;
  }
  if (auto remembered =
          remember_failed_version(failed_versions_file(settings.state_folder), record.to);
      !remembered) {
    say(remembered.error().message);
  }
  // Saved before the previous version starts, because that version reads the stage `restored` to
  // tell the user.
  record.stage = TrialStage::restored;
  if (auto saved = save_trial_record(record_file, record); !saved) say(saved.error().message);
  // The path is the same as before, but the previous version's bundle lies there now, so its
  // executable is looked up afresh rather than taken from the settings.
  auto previous = bundle::bundle_executable(record.bundle);
  if (!previous) {
    say(previous.error().message);
    return 1;
  }
  if (auto started = start_program(*previous, settings.arguments, /*own_session=*/false);
      !started) {
    say("Corvane " + record.from.to_string() + " could not start: " + started.error().message);
    return 1;
  }
  return 0;
}

}  // namespace

std::vector<std::string> guard_command(const std::filesystem::path& guard,
                                       const std::filesystem::path& state_folder,
                                       std::chrono::seconds limit) {
  // Ends at the limit; the parser also needs the executable and its argv[0] after it.
  return {guard.string(), state_folder.string(), std::to_string(limit.count())};
}

Result<GuardSettings> parse_guard_arguments(const std::vector<std::string>& argv) {
  // Five is the guard's own name, the folder, the limit, the executable and ARGV0.
  if (argv.size() < 5) {
    return make_error("usage: " + std::string(kGuardName) +
                      " STATE_FOLDER LIMIT_SECONDS EXECUTABLE ARGV0 [ARGS...]");
  }
  GuardSettings settings;
  settings.state_folder = argv[1];
  unsigned long long seconds = 0;
  const std::string& limit = argv[2];
  const auto [end, error] = std::from_chars(limit.data(), limit.data() + limit.size(), seconds);
  // Digits too many for the number are a limit like any other above the longest.
  const bool too_large = error == std::errc::result_out_of_range;
  // "60" is accepted; "0", "", "-5" and "60s" are refused. On overflow from_chars leaves `seconds`
  // at 0, so the zero test must be skipped then.
  if ((error != std::errc() && !too_large) || end != limit.data() + limit.size() ||
      (!too_large && seconds == 0)) {
    return make_error("the time limit \"" + limit + "\" is not a number of seconds");
  }
  const auto longest = static_cast<unsigned long long>(kLongestLimit.count());
  // Cut to the longest limit, 31622400 seconds, before the cast, so that neither the cast nor the
  // change to milliseconds can overflow.
  settings.limit = std::chrono::seconds(
      static_cast<long long>(too_large ? longest : std::min(seconds, longest)));
  settings.executable = argv[3];
  if (!settings.state_folder.is_absolute() || !settings.executable.is_absolute()) {
    return make_error("the state folder and the executable must be absolute paths");
  }
  settings.arguments.assign(argv.begin() + 4, argv.end());
  return settings;
}

int run_guard(const GuardSettings& settings) {
  const std::filesystem::path record_file = trial_record_file(settings.state_folder);
  auto loaded = load_trial_record(record_file);
  if (!loaded || !*loaded || (*loaded)->stage != TrialStage::trying) {
    // Nothing on trial (or a record that cannot be read): the program starts unwatched.
    if (!loaded) say(loaded.error().message);
    auto started = start_program(settings.executable, settings.arguments, false);
    if (!started) say(started.error().message);
    return started ? 0 : 1;
  }
  TrialRecord record = std::move(**loaded);
  // The mark lets the new version see that its guard is alive. It is saved before the child
  // starts: a save afterwards could overwrite a `healthy` written by the child with `trying`.
  record.guard = process_mark(::getpid());
  if (auto saved = save_trial_record(record_file, record); !saved) say(saved.error().message);

  auto child = start_program(settings.executable, settings.arguments, /*own_session=*/false);
  if (!child) say(child.error().message);
  // A failed start gives pid 0, which counts as ended at the first look and so leads to the
  // restore.
  Watched watched(child ? *child : 0);
  // The limit counts from the start of the child, on a clock that changes to the system time do
  // not move.
  const auto deadline = Clock::now() + settings.limit;
  for (;;) {
    GuardObservation seen;
    // Whether it ended is looked at first: a version that said it runs and then ended is
    // seen as healthy.
    seen.ended = watched.ended();
    seen.healthy = marked_healthy(record_file);
    seen.past_limit = Clock::now() >= deadline;
    switch (judge(seen)) {
      case GuardVerdict::wait:
        std::this_thread::sleep_for(settings.look_interval);
        // Continues the outer loop, since a switch has no continue of its own.
        continue;
      case GuardVerdict::keep_new_version:
        return keep_new_version(record_file, record);
      case GuardVerdict::restore_previous:
        return restore_previous(settings, record_file, std::move(record), watched);
    }
  }
}

}  // namespace corvane::update_trial
