#include "corvane/main/startup.h"

#include <pthread.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "corvane/async_runtime.h"
#include "corvane/bundle/temporary_leftovers.h"
#include "corvane/desktop_registration/desktop_registration.h"
#include "corvane/fatal.h"
#include "corvane/main/app_menu.h"
#include "corvane/main/bundle_paths.h"
#include "corvane/main/commands.h"
#include "corvane/main/setup.h"
#include "corvane/main/system_open.h"
#include "corvane/main/update_trial.h"
#include "corvane/os_error.h"
#include "corvane/permissions/declared_data.h"
#include "corvane/process_arguments.h"

namespace corvane::main {
namespace {

using corvane::config::AppContext;

using corvane::permissions::CapabilityTable;

struct ConstructionJob {
  ContextRoutine routine = nullptr;
  std::optional<corvane::Result<AppContext>> result;
  std::optional<corvane::Result<CapabilityTable>> capabilities;
};

void* construct_context(void* arg) {
  auto* job = static_cast<ConstructionJob*>(arg);
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).c_str());
  job->result.emplace(job->routine());
  // The capability table is part of the context: built on the same thread, right after
  // it from the declaration the configuration carries, and only when the context itself
  // was built.
  if (job->result->ok()) {
    job->capabilities.emplace(
        corvane::permissions::resolve_capabilities(job->result->value().config.capabilities));
  }
  return nullptr;
}

struct ThreadAttributes {
  pthread_attr_t attr;
  ThreadAttributes() { pthread_attr_init(&attr); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
};

[[noreturn]] void thread_failure(int error) {
  corvane::fatal_error(corvane::os_error("unable to create thread with 8MiB stack", error).message);
}

// The context is built on a thread of its own for the stack it gets there: 8 MiB, whatever
// limit the process was started with. The main thread waits for it and does nothing
// meanwhile, on purpose: the build takes about 3 ms, and the start-up work that needs no
// context cannot go first. A context that fails ends the program before it has touched the
// display or the session bus, and GTK's start-up sets the process's locale, which the
// build's number parsing reads. The shell overlaps its own slow steps instead (the session
// bus connects while GTK starts; bubblewrap is tried on a thread of its own).
void run_construction_thread(ConstructionJob& job) {
  ThreadAttributes attributes;
  if (int error = pthread_attr_setstacksize(&attributes.attr, kContextThreadStackSize))
    thread_failure(error);
  pthread_t thread{};
  if (int error = pthread_create(&thread, &attributes.attr, construct_context, &job))
    thread_failure(error);
  pthread_join(thread, nullptr);
}

// Earlier versions unpacked an update in the system's temporary folder where the user
// could not write the bundle's folder, and a run ended on the way left it there. It goes
// on a worker thread (a whole bundle takes a moment), only in the instance that runs: a
// start that hands its links over ends at once.
void clear_temporary_leftovers(const corvane::config::AppContext& context) {
  auto place = trial_place(context);
  if (!place) return;  // outside a bundle no update was ever installed
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return;
  corvane::async_runtime::spawn([name = place->bundle.filename().string(), temp] {
    corvane::bundle::remove_temporary_leftovers(name, temp);
  });
}

// The program is the desktop's handler of its deep-link schemes, with an entry that names
// its identifier as its windows' class. Registered at every start, so that a bundle that
// was moved registers its new place; only what is missing or stale is written. A program
// that cannot register runs all the same and says nothing about it.
void register_with_desktop(const corvane::config::AppContext& context) {
  if (!context.place.executable) return;
  (void)corvane::desktop_registration::register_running_program(context.config,
                                                                *context.place.executable);
}

// The battery report helper inside the bundle; none when the program's place is unknown.
std::string report_tool(const corvane::ProgramPlace& place) {
  if (!place.resources) return {};
  return (*place.resources / kReportToolName).string();
}

}  // namespace

corvane::shell::CommandPermission make_command_permission(CapabilityTable table) {
  auto shared = std::make_shared<const CapabilityTable>(std::move(table));
  return [shared](std::string_view command, std::string_view window_label,
                  std::string_view webview_label, std::string_view page_url) {
    return corvane::permissions::check_page_call(*shared, command, window_label, webview_label,
                                                 page_url);
  };
}

int run(corvane::shell::Backend& backend, ContextRoutine routine) {
  std::unique_ptr<corvane::shell::AppBuilder> builder = backend.make_builder();
  builder->set_setup([](corvane::shell::App& app) {
    register_with_desktop(app.context());
    clear_temporary_leftovers(app.context());
    return setup(app, open_with_default_handler, [](corvane::shell::App& shown) {
      settle_trial_after_first_page(shown, [&shown] { install_native_update(shown, false); });
    });
  });
  builder->add_menu_event_handler(
      [](corvane::shell::App& app, const corvane::shell::MenuEvent& event) {
        handle_menu_event(app, event, open_with_default_handler, install_native_update);
      });
  builder->set_url_opener(open_with_default_handler);

  ConstructionJob job;
  job.routine = routine;
  run_construction_thread(job);
  corvane::Result<AppContext>& context = *job.result;
  if (!context) {
    // Nothing else runs: no window, no menu, not even the display connection.
    corvane::fatal_error(
        "the generated application context failed during its creation: " + context.error().message,
        kContextFailureExitStatus);
  }
  // Before anything else can read the executable's path: an update may move it away.
  context->place = corvane::find_program_place(context->config.identifier);
  builder->set_command_dispatcher(
      make_command_dispatcher(program_operations(report_tool(context->place))));
  corvane::Result<CapabilityTable>& capabilities = *job.capabilities;
  if (!capabilities) {
    corvane::fatal_error("the generated application context failed during its creation: " +
                             capabilities.error().message,
                         kContextFailureExitStatus);
  }
  builder->set_command_permission(make_command_permission(std::move(*capabilities)));

  // A new version whose trial an update left unfinished is tried again, under a new
  // guard of the version it replaced, which starts it anew.
  if (auto place = trial_place(*context);
      place && hand_over_to_new_guard(*place, corvane::process_arguments())) {
    return 0;
  }

  auto status = builder->run(std::move(*context));
  if (!status)
    corvane::fatal_error("error while running the application: " + status.error().message);
  return *status;
}

}  // namespace corvane::main
