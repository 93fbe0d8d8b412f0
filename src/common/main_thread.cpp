/*
 * Hands tasks to the thread that called install(), through the poster given there. run_or_post()
 * runs the task at once if already on that thread and otherwise goes through post(). Before
 * install(), is_main() is false on every thread and post() returns an error.
 */
#include "corvane/main_thread.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/fatal.h"

namespace corvane::main_thread {
namespace {

std::mutex g_mutex;
Poster g_poster;
std::atomic<bool> g_installed{false};
std::thread::id g_main_id;

}  // namespace

void install(Poster poster) {
  std::lock_guard lock(g_mutex);
  g_poster = std::move(poster);
  g_main_id = std::this_thread::get_id();
  // Stored last, with release order, so that a thread which reads true in is_main() also sees
  // g_main_id.
  g_installed.store(true, std::memory_order_release);
}

bool is_main() {
  return g_installed.load(std::memory_order_acquire) && std::this_thread::get_id() == g_main_id;
}

void assert_main(const char* where) {
  if (!is_main()) {
    fatal_error(std::string(where) + " must run on the main thread");
  }
}

Status post(Task task) {
  Poster poster;
  {
    // Only the copy is made under the lock; the poster runs after its release, so it may call
    // post() itself without deadlock.
    std::lock_guard lock(g_mutex);
    poster = g_poster;
  }
  if (!poster) return make_error("the main thread's event loop is not running");
  return poster(std::move(task));
}

Status run_or_post(Task task) {
  if (is_main()) {
    task();
    return {};
  }
  return post(std::move(task));
}

}  // namespace corvane::main_thread
