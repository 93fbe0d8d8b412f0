#include "corvane_desktop/startup.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "corvane_desktop/app_menu.h"
#include "corvane_desktop/fatal.h"
#include "corvane_desktop/services.h"
#include "corvane_desktop/setup.h"
#include "corvane_desktop/system_open.h"

namespace corvane_desktop {
namespace {

using corvane::config::AppContext;

struct ConstructionJob {
  ContextRoutine routine = nullptr;
  std::optional<corvane::Result<AppContext>> result;
};

void* construct_context(void* arg) {
  auto* job = static_cast<ConstructionJob*>(arg);
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).c_str());
  job->result.emplace(job->routine());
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
  fatal_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
}

}  // namespace

corvane::Result<AppContext> build_context_on_thread(ContextRoutine routine) {
  ConstructionJob job;
  job.routine = routine;
  ThreadAttributes attributes;
  if (int error = pthread_attr_setstacksize(&attributes.attr, kContextThreadStackSize))
    thread_failure(error);
  pthread_t thread{};
  if (int error = pthread_create(&thread, &attributes.attr, construct_context, &job))
    thread_failure(error);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

int run(corvane::shell::Backend& backend, ContextRoutine routine) {
  std::unique_ptr<corvane::shell::AppBuilder> builder = backend.make_builder();
  builder->register_service(backend.make_deep_link_service());
  builder->register_service(backend.make_message_dialog_service());
  builder->register_service(std::make_unique<UpdaterService>());
  builder->set_setup(
      [](corvane::shell::App& app) { return setup(app, open_with_default_handler); });
  builder->add_menu_event_handler(
      [](corvane::shell::App& app, const corvane::shell::MenuEvent& event) {
        handle_menu_event(app, event, open_with_default_handler);
      });
  builder->set_command_dispatcher(dispatch_command);

  auto context = build_context_on_thread(routine);
  if (!context) {
    // Nothing else runs: no window, no menu, not even the display connection.
    write_stderr_line("the generated application context failed during its creation: " +
                      context.error().message);
    std::_Exit(kContextFailureExitStatus);
  }

  auto status = builder->run(std::move(*context));
  if (!status) fatal_error("error while running the application: " + status.error().message);
  return *status;
}

}  // namespace corvane_desktop
