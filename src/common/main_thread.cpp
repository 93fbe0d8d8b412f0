/*
 * Holds one process-wide poster and the id of the thread that installed it, and hands tasks to
 * that poster. Until install() has run, is_main() is false on every thread and post() returns an
 * error.
 */
#include "corvane/main_thread.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/fatal.h"

namespace corvane::main_thread {
namespace {

struct State {
  std::mutex mutex;
  Poster poster;
  std::atomic<bool> installed{false};
  std::thread::id main_id;
};

// Never destroyed: threads that watch children may still post while the process runs its
// exit handlers.
State& state() {
  static State* const instance = new State;
  return *instance;
}

}  // namespace

void install(Poster poster) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.poster = std::move(poster);
  s.main_id = std::this_thread::get_id();
  // Stored last, with release order: a thread that reads true in is_main() also sees main_id,
  // which is read there without the mutex.
  s.installed.store(true, std::memory_order_release);
}

bool is_main() {
  State& s = state();
  return s.installed.load(std::memory_order_acquire) && std::this_thread::get_id() == s.main_id;
}

void assert_main(const char* where) {
  if (!is_main()) {
    fatal_error(std::string(where) + " must run on the main thread");
  }
}

Status post(Task task) {
  Poster poster;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Copied under the lock but called after it is released, so a poster that posts again cannot
    // deadlock here.
    poster = s.poster;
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
