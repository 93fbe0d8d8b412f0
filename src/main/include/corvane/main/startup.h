// Start-up: the application assembled on the window shell, the context built on a thread
// of its own, then the shell's event loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "corvane/config/app_config.h"
#include "corvane/permissions/capability_table.h"
#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

// The construction thread: "generated context creation", cut to the 15 characters a
// Linux thread name holds, with an explicit 8 MiB stack.
inline constexpr std::string_view kContextThreadName = "generated conte";
inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

// Exit status when the application context cannot be built.
inline constexpr int kContextFailureExitStatus = 101;

using ContextRoutine = corvane::Result<corvane::config::AppContext> (*)();

// The bridge's permission check over the resolved capability table: the page URL decides
// local or remote; a URL that does not parse is allowed nothing.
corvane::shell::CommandPermission make_command_permission(
    corvane::permissions::CapabilityTable table);

// The whole start-up on `backend`: builder, setup step (the desktop's registration first),
// menu-event handler, command dispatcher, the context (exit 101 with one line on standard
// error when it fails), then the event loop. Returns the exit
// status of the event loop.
int run(corvane::shell::Backend& backend, ContextRoutine routine);

// The process's main routine: run() on the GTK shell with the compiled-in configuration.
int main();

}  // namespace corvane::main
