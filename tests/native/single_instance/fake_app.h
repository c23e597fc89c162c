#pragma once
// A stand-in for the running application: records emits and focus requests as
// lines, in the order they happen, and carries a context with the deep-link
// settings of the program.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/app_handle.h"

namespace testing_si {

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::function<void(std::string)> note) : note_(std::move(note)) {}
  const std::string& label() const override { return label_; }
  bool set_focus() override {
    note_("focus main");
    return true;
  }

 private:
  std::string label_ = "main";
  std::function<void(std::string)> note_;
};

class FakeApp final : public shell::AppHandle {
 public:
  // `note` receives "emit <event> <payload>" and "focus main".
  FakeApp(std::string identifier, std::function<void(std::string)> note, bool with_window = true)
      : note_(std::move(note)) {
    context_.product_name = "zorvi";
    context_.identifier = std::move(identifier);
    context_.plugin_settings = shell::Json::object();
    context_.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"zorvi"}}}}};
    if (with_window) window_ = std::make_shared<FakeWindow>(note_);
  }

  bool emit_json(std::string_view event, std::string payload_json) override {
    note_("emit " + std::string(event) + " " + payload_json);
    return true;
  }
  std::shared_ptr<shell::Window> get_window(std::string_view label) override {
    return label == "main" ? window_ : nullptr;
  }
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> task) override { task(); }
  const shell::ApplicationContext& context() const override { return context_; }
  void exit(int) override {}

  shell::ApplicationContext& mutable_context() { return context_; }

 private:
  std::function<void(std::string)> note_;
  shell::ApplicationContext context_;
  std::shared_ptr<FakeWindow> window_;
};

}  // namespace testing_si
