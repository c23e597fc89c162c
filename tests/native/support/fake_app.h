/*
 * Gives code under test an application and a call to work with, then lets the test read back what
 * they recorded. Spawned tasks run on real threads, so a mutex guards the emit and thread lists,
 * and another guards each answer. Wait for the answer or join the threads before checking results,
 * since a task may still be running.
 */
#pragma once
// An AppHandle for tests: records emits, runs spawned tasks on threads and
// main-loop work inline, and has no window unless one is given.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/core/app_handle.h"
#include "shell/core/invocation.h"

namespace testing_support {

class FakeApp : public shell::AppHandle {
 public:
  // Destroying a std::thread that is still joinable ends the process, so the tasks are joined
  // first.
  ~FakeApp() override { join(); }

  bool emit_json(std::string_view event, std::string payload) override {
    if (!shell::is_valid_event_name(event)) return false;
    std::lock_guard lock(mutex_);
    emits.emplace_back(std::string(event), std::move(payload));
    return true;
  }
  std::shared_ptr<shell::Window> get_window(std::string_view label) override {
    return window && window->label() == label ? window : nullptr;
  }
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(task));
  }
  const shell::ApplicationContext& context() const override { return ctx; }
  void exit(int code) override { exit_code = code; }

  void join() {
    std::vector<std::thread> threads;
    {
      // The threads are moved out under the lock but joined without it: a task that calls
      // emit_json needs the same mutex, and holding it here would deadlock.
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  std::vector<std::pair<std::string, std::string>> emitted() {
    std::lock_guard lock(mutex_);
    return emits;
  }

  shell::ApplicationContext ctx;
  std::shared_ptr<shell::Window> window;
  int exit_code = -1;

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> emits;
  std::vector<std::thread> threads_;
};

// Collects the answer of one call; wait() blocks until it came.
class Answer : public shell::Responder {
 public:
  void resolve(shell::Json value) override { set(true, std::move(value)); }
  void reject(std::string message) override { set(false, shell::Json(std::move(message))); }

  bool wait_for(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate also covers an answer that came before the wait began; false means the timeout
    // passed without one.
    return cv_.wait_for(lock, timeout, [this] { return count_ > 0; });
  }
  bool ok() {
    std::lock_guard lock(mutex_);
    return ok_;
  }
  shell::Json value() {
    std::lock_guard lock(mutex_);
    return value_;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void set(bool ok, shell::Json value) {
    std::lock_guard lock(mutex_);
    // A later answer overwrites the earlier one but still counts: resolve followed by reject
    // leaves a count of 2 and ok() false.
    ++count_;
    ok_ = ok;
    value_ = std::move(value);
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool ok_ = false;
  shell::Json value_;
};

inline std::pair<shell::Invocation, std::shared_ptr<Answer>> make_call(shell::AppHandle& app, std::string command,
                                                                      shell::Json args = shell::Json::object(),
                                                                      std::string window = "main") {
  auto answer = std::make_shared<Answer>();
  return {shell::Invocation(std::move(command), std::move(args), std::move(window), &app, answer), answer};
}

}  // namespace testing_support
