// The async runtime: detached tasks on a small pool of worker threads, for work that must
// not hold up the main thread (the update flow's requests and installation). Tasks reach
// back to the main thread through corvane/main_thread.h only.
#pragma once

#include <functional>

namespace corvane::async_runtime {

using Task = std::function<void()>;

// Runs `task` on a worker thread and returns at once; nothing waits for it or cancels it.
// The workers are started on first use and live as long as the process.
void spawn(Task task);

// How many worker threads the pool has.
inline constexpr int kWorkerCount = 2;

}  // namespace corvane::async_runtime
