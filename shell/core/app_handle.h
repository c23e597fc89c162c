#pragma once
// The handle through which native code reaches the running application: find a
// window by label, emit events to the page, run work on the main loop or on the
// worker pool. Every method may be called from any thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/context.h"
#include "shell/core/json.h"

namespace shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Brings the window to the front with keyboard focus (does not un-minimise).
  virtual bool set_focus() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits `payload_json` (a complete JSON text) to every listener of `event`.
  // False when the event name is not valid or the application is shutting down.
  // Emits and answers reach the page in the order they were made.
  virtual bool emit_json(std::string_view event, std::string payload_json) = 0;
  bool emit(std::string_view event, const Json& payload) { return emit_json(event, to_json_text(payload)); }

  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;

  virtual void run_on_main(std::function<void()> fn) = 0;
  virtual void spawn(std::function<void()> task) = 0;

  virtual const ApplicationContext& context() const = 0;

  // Ends the event loop; the process exits with `code`. The page is first
  // asked to write what it has not saved yet (see save_page).
  virtual void exit(int code) = 0;

  // Asks the page to finish its pending writes (every editor's pending save)
  // and calls `done` on the main thread once the page says they are written,
  // or after a time limit when it does not answer. `leave` is false when the
  // page asks to stay open (a document could not be saved, and the page has
  // said so); the caller then does not close, exit or restart. Call on the
  // main thread.
  // NOLINTNEXTLINE(performance-unnecessary-value-param): backends keep `done` until the page answers
  virtual void save_page(std::function<void(bool leave)> done) { done(true); }
};

// Event names are letters and digits (any script), "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

}  // namespace shell
