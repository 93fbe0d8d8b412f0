// The one way to reach the main thread. The window shell installs a poster at start-up
// (built on the event loop of the main thread); everything else posts through here.
#pragma once

#include <functional>

#include "corvane/result.h"

namespace corvane::main_thread {

using Task = std::function<void()>;
// Queues a task on the event loop of the main thread; returns an error when it cannot.
using Poster = std::function<Status(Task)>;

// Called once, on the main thread, by the window shell before its event loop starts.
// Records the calling thread as the main thread.
void install(Poster poster);

// True on the thread that called install().
bool is_main();

// Ends the program with a fatal error when called off the main thread. Use where code
// touches state that lives on the main thread only.
void assert_main(const char* where);

// Runs the task at once when already on the main thread, otherwise queues it for a later
// turn of the event loop. Fails when no poster is installed or the poster refuses.
Status run_or_post(Task task);

// Always queues the task, even on the main thread.
Status post(Task task);

}  // namespace corvane::main_thread
