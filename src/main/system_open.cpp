#include "corvane/main/system_open.h"

#include "corvane/child_process.h"

namespace corvane::main {

void open_with_default_handler(const std::string& url, UrlOpened opened) {
  // xdg-open may take its time, or start a program that waits on this one (a second
  // instance for a link of the program's own scheme): the main thread never waits for it.
  corvane::start_child(
      {kOpenCommand, url}, {},
      [opened = std::move(opened)](corvane::Result<corvane::ChildOutcome> run) {
        if (!opened) return;
        opened(run ? corvane::require_success(*run, kOpenCommand) : corvane::Status(run.error()));
      });
}

}  // namespace corvane::main
