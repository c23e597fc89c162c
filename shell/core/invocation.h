#pragma once
// One call from the page over the command bridge. Move-only; answered exactly
// once, from any thread. Answers go through the shell's main-loop queue, in
// order with the events emitted before them.
#include <atomic>
#include <memory>
#include <string>

#include "shell/core/json.h"

namespace shell {

class AppHandle;

// Where an answer goes. Implemented by the web-view backend; tests use their own.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json value) = 0;
  virtual void reject(std::string message) = 0;
};

class Invocation {
 public:
  Invocation(std::string command, Json args, std::string window_label, AppHandle* app,
             std::shared_ptr<Responder> responder);
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation() = default;

  const std::string& command() const { return command_; }
  const Json& args() const { return args_; }
  Json& args() { return args_; }
  const std::string& window_label() const { return window_label_; }
  AppHandle& app() const { return *app_; }

  // The first answer counts; later ones are ignored.
  void resolve(Json value = nullptr);
  void reject(std::string message);

 private:
  std::string command_;
  Json args_;
  std::string window_label_;
  AppHandle* app_ = nullptr;
  std::shared_ptr<Responder> responder_;
  std::shared_ptr<std::atomic<bool>> answered_;
};

}  // namespace shell
