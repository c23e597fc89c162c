/*
 * Holds one call's data and lets a single answer through to its responder, by an atomic flag that
 * resolve and reject share.
 */
#include "shell/core/invocation.h"

namespace shell {

Invocation::Invocation(std::string command, Json args, std::string window_label, AppHandle* app,
                       std::shared_ptr<Responder> responder)
    : command_(std::move(command)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      app_(app),
      responder_(std::move(responder)),
      answered_(std::make_shared<std::atomic<bool>>(false)) {}

void Invocation::resolve(Json value) {
  // The responder is tested first because a moved-from call has lost its flag as well.
  if (!responder_ || answered_->exchange(true)) return;
  responder_->resolve(std::move(value));
}

void Invocation::reject(std::string message) {
  if (!responder_ || answered_->exchange(true)) return;
  responder_->reject(std::move(message));
}

}  // namespace shell
