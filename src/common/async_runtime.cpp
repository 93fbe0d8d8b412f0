#include "corvane/async_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane::async_runtime {
namespace {

class Pool {
 public:
  Pool() {
    for (int i = 0; i < kWorkerCount; ++i) std::thread([this] { work(); }).detach();
  }

  void push(Task task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
};

}  // namespace

void spawn(Task task) {
  // Never destroyed: the workers are detached and may still be inside a task (a download,
  // say) when the process exits, so there is nothing to join and nothing to tear down.
  static Pool* const pool = new Pool();
  pool->push(std::move(task));
}

}  // namespace corvane::async_runtime
