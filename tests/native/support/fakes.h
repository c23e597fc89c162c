#pragma once
// A fake application handle that records every emit, and a responder that
// records the answer of a call.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/app_handle.h"
#include "shell/core/invocation.h"

namespace zorvi::testing {

struct Emit {
  std::string event;
  std::string payload;
  bool operator==(const Emit&) const = default;
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::function<void()> on_focus = {}) : on_focus_(std::move(on_focus)) {}
  const std::string& label() const override { return label_; }
  bool set_focus() override {
    if (on_focus_) on_focus_();
    return true;
  }

 private:
  std::string label_ = "main";
  std::function<void()> on_focus_;
};

// The application as the plug-ins and commands see it. Each test sets what it
// needs: a context, no main window, failing emits, tasks run at once, or a
// `note` that hears what happens, in order.
class FakeApp : public shell::AppHandle {
 public:
  FakeApp() = default;
  explicit FakeApp(shell::ApplicationContext context) : ctx(std::move(context)) {}

  shell::ApplicationContext ctx;
  bool has_main_window = true;
  bool emits_fail = false;    // the event system refuses every record
  bool spawn_inline = false;  // spawned tasks run at once on the caller's thread
  int exit_code = -1;         // the code of the last exit(); -1 before any
  // Receives "emit <event> <payload>" for every emit and "focus main" for
  // every focus request of the main window.
  std::function<void(std::string)> note;

  bool emit_json(std::string_view event, std::string payload_json) override {
    if (note) note("emit " + std::string(event) + " " + payload_json);
    std::lock_guard lock(mutex_);
    attempts_.push_back({std::string(event), payload_json});
    if (emits_fail) return false;
    emits_.push_back({std::string(event), std::move(payload_json)});
    return true;
  }
  std::shared_ptr<shell::Window> get_window(std::string_view label) override {
    if (label != "main" || !has_main_window) return nullptr;
    return std::make_shared<FakeWindow>([this] {
      if (note) note("focus main");
    });
  }
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> task) override {
    if (spawn_inline)
      task();
    else
      std::thread(std::move(task)).detach();
  }
  const shell::ApplicationContext& context() const override { return ctx; }
  void exit(int code) override { exit_code = code; }

  std::vector<Emit> emits() const {
    std::lock_guard lock(mutex_);
    return emits_;
  }
  std::vector<Emit> emits_on(std::string_view event) const {
    std::vector<Emit> out;
    for (auto& e : emits())
      if (e.event == event) out.push_back(e);
    return out;
  }
  std::size_t attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Emit> emits_;
  std::vector<Emit> attempts_;
};

// The answer of one call: resolved with a JSON value or rejected with a text.
struct Answer {
  bool resolved = false;
  shell::Json value;
  std::string rejection;
};

class RecordingResponder : public shell::Responder {
 public:
  void resolve(shell::Json value) override {
    std::lock_guard lock(mutex_);
    answer_ = Answer{true, std::move(value), {}};
    ++count_;
    cv_.notify_all();
  }
  void reject(std::string message) override {
    std::lock_guard lock(mutex_);
    answer_ = Answer{false, nullptr, std::move(message)};
    ++count_;
    cv_.notify_all();
  }
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return answer_.has_value(); });
    return answer_;
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return answer_.has_value();
  }
  // How many answers arrived (the shell sends the first only; a call must get one).
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  int count_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Answer> answer_;
};

inline shell::Invocation make_call(std::string command, shell::Json args, FakeApp& app,
                                   std::shared_ptr<RecordingResponder> responder, std::string window = "main") {
  return shell::Invocation(std::move(command), std::move(args), std::move(window), &app, std::move(responder));
}

}  // namespace zorvi::testing
