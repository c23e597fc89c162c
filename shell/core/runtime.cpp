/*
 * Runs tasks on detached threads, started on demand up to max_workers_ and ended after 30 seconds
 * without work. The mutex guards the queue and the counters.
 */
#include "shell/core/runtime.h"

#include <chrono>
#include <thread>

namespace shell {

Runtime::Runtime(std::size_t max_workers) : max_workers_(max_workers) {}

Runtime::~Runtime() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  cv_.notify_all();
}

void Runtime::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // With one idle worker, a second task queued before it wakes gives 1 >= 2, so another thread
  // starts.
  if (idle_ >= queue_.size() || workers_ >= max_workers_) {
    cv_.notify_one();
    return;
  }
  ++workers_;
  std::thread([this] { worker_loop(); }).detach();
}

void Runtime::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool woke = cv_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woke || stopping_) {
      --workers_;
      return;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // Released while the task runs, so that the task can itself call spawn.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace shell
