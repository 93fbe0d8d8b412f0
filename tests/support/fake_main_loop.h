// A main thread with a queue of tasks, standing in for the window shell's event loop: the
// loop's own thread installs the poster (and so is the main thread) and runs what is
// posted, in order. Once the loop is dropped, or told to refuse, every post fails, as it
// does when the program's loop has ended. The test's own thread stays an ordinary thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "corvane/main_thread.h"

namespace corvane::testing {

class FakeMainLoop {
 public:
  FakeMainLoop() : queue_(std::make_shared<Queue>()) {
    std::promise<void> installed;
    thread_ = std::thread([queue = queue_, &installed] {
      main_thread::install([queue](main_thread::Task task) -> Status {
        std::lock_guard lock(queue->mutex);
        if (queue->stopped || queue->refusing) {
          ++queue->refused;
          queue->changed.notify_all();
          return make_error("the event loop has ended");
        }
        queue->tasks.push_back(std::move(task));
        queue->changed.notify_all();
        return {};
      });
      installed.set_value();
      loop(*queue);
    });
    installed.get_future().wait();
  }
  FakeMainLoop(const FakeMainLoop&) = delete;
  FakeMainLoop& operator=(const FakeMainLoop&) = delete;
  ~FakeMainLoop() {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->stopped = true;
    }
    queue_->changed.notify_all();
    thread_.join();
  }

  // Runs `task` on the main thread after everything posted before it, and returns once
  // it has run.
  void run(std::function<void()> task) {
    std::promise<void> ran;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->tasks.push_back([&] {
        task();
        ran.set_value();
      });
    }
    queue_->changed.notify_all();
    ran.get_future().wait();
  }

  // From now on every post is refused.
  void refuse() {
    std::lock_guard lock(queue_->mutex);
    queue_->refusing = true;
  }

  // Waits until `count` posts have been refused; false when that takes longer than a busy
  // machine could need.
  bool await_refused(int count) {
    std::unique_lock lock(queue_->mutex);
    return queue_->changed.wait_for(lock, kPatience, [&] { return queue_->refused >= count; });
  }

  // What a busy machine could need for anything a test waits for.
  static constexpr std::chrono::seconds kPatience{60};

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<main_thread::Task> tasks;
    bool stopped = false;
    bool refusing = false;
    int refused = 0;
  };

  static void loop(Queue& queue) {
    std::unique_lock lock(queue.mutex);
    for (;;) {
      queue.changed.wait(lock, [&] { return queue.stopped || !queue.tasks.empty(); });
      if (queue.stopped) break;
      main_thread::Task task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
    std::deque<main_thread::Task> left = std::move(queue.tasks);
    lock.unlock();  // tasks never run are dropped here, on the main thread
  }

  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

// The value a future gets, or nothing when it takes longer than FakeMainLoop::kPatience.
template <typename T>
std::optional<T> await(std::future<T>& future) {
  if (future.wait_for(FakeMainLoop::kPatience) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Runs `start` on the main thread with a callback, and waits for the value the callback
// gets (once), as the program's main thread would get it; nothing when none comes.
template <typename T>
std::optional<T> answer_on_main(FakeMainLoop& loop,
                                const std::function<void(std::function<void(T)>)>& start) {
  auto answered = std::make_shared<std::promise<T>>();
  loop.run([&] { start([answered](T value) { answered->set_value(std::move(value)); }); });
  auto future = answered->get_future();
  return await(future);
}

}  // namespace corvane::testing
