#pragma once
// The platform-neutral host: the plug-ins in their set-up order (which the
// builder decides, shell/builder.h) and the core's event plug-in, the router, the
// worker pool, the bridge key and the check of every incoming call, and the
// outgoing queue of answers and events, the saving of the page before an exit
// and the answers of the custom scheme. A backend (shell/gtk/) derives from it
// and supplies the web view: it runs work on the main thread (now or after a
// delay), names the page's function that posts to the bridge, posts a batch to
// the page, calls a function of the page, tells the address of the page shown,
// starts its toolkit, shows and destroys the window, and runs and ends its
// event loop. The sequence of a run and the close of the window are the
// engine's (run(), close_requested(), window_destroyed()); a backend supplies
// the steps and calls the engine from its window's signals.
//
// Threads: receive(), page_loaded() and the drains run on the main thread;
// answers and emits may be queued from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_handle.h"
#include "shell/core/assets.h"
#include "shell/core/context.h"
#include "shell/core/outgoing.h"
#include "shell/core/plugin.h"
#include "shell/core/rate_limit.h"
#include "shell/core/router.h"
#include "shell/core/runtime.h"

namespace shell {

class EventPlugin;

class Engine : public AppHandle {
 public:
  Engine(ApplicationContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandTable commands);
  ~Engine() override;

  // AppHandle
  bool emit_json(std::string_view event, std::string payload_json) override;
  void spawn(std::function<void()> task) override { runtime_.spawn(std::move(task)); }
  const ApplicationContext& context() const override { return context_; }
  void exit(int code) override;
  // Asks the page to write what it holds and calls `done` once: when the page
  // answers, or after five seconds without an answer (logged), or at once
  // without a page (main thread).
  void save_page(std::function<void(bool leave)> done) override;

  // A message the page posted to the bridge (main thread). Refused unless the
  // page shown is one of ours and the message carries this run's key.
  void receive(std::string_view text);
  // A new page load was committed: its listeners and unanswered calls start
  // afresh (main thread).
  void page_loaded();
  // The window was asked to close, by the user or the window manager (main
  // thread): the page writes what it holds first (save_page), then the window
  // is destroyed, or stays open when a document could not be saved. Asked
  // again while the page writes, it waits for the same writes.
  void close_requested();
  // The window is gone (main thread): nothing more reaches the page and the
  // event loop ends.
  void window_destroyed();

  // This run's bridge key, and the script that gives it to the page.
  const std::string& key() const { return key_; }
  std::string bridge_script() const;
  // The origin of our pages (the embedded files, or the development server) and
  // the address of the first page.
  const std::string& origin() const { return origin_; }
  std::string start_address() const;
  // The address is one of our pages: only they hold the bridge key, the window
  // navigates only to them and the scheme serves only them.
  bool is_own_page(std::string_view uri) const;
  // The answer of the custom scheme to a request for `uri` whose path is
  // `path` (no query, not yet percent-decoded).
  AssetAnswer answer_asset_request(std::string_view uri, std::string_view path) const;
  // The content-security policy of the embedded files.
  const std::string& content_policy() const { return policy_; }

  int exit_code() const { return exit_code_; }

  // Sets the plug-ins up, starts the toolkit, shows the window and runs the
  // event loop until it ends (the window closed, or exit()); from then on
  // nothing more reaches the page. Returns the exit code. Throws shell::Error
  // when a plug-in's set-up fails or the toolkit cannot start.
  int run();

 protected:
  // A script expression whose value is a function that posts one string to the
  // host's receive(), or is not a function where the page cannot post.
  virtual std::string post_expression() const = 0;
  // Posts one batch (encode_batch) to the page (main thread). `done` runs on
  // the main thread once the page has run it, or could not (no page, an
  // error); the next batch waits for it.
  virtual void post_batch(std::string batch, std::function<void()> done) = 0;
  // Calls the async function of `body` in the page shown; `done` gets "" when
  // it has returned, or the page's error, and whether it returned a plain
  // false. False, and `done` never called, when there is no page (main thread).
  virtual bool call_page_function(const char* body,
                                  std::function<void(std::string error, bool returned_false)> done) = 0;
  // Runs `fn` on the main thread once `delay` has passed.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // The address of the page the window shows now ("" when none).
  virtual std::string page_address() const = 0;
  // Starts the toolkit on the calling thread, which becomes the main thread;
  // throws shell::Error when it cannot (no display).
  virtual void start_toolkit() = 0;
  // Creates and shows the window of the context, loading start_address().
  virtual void show_window() = 0;
  // Runs the event loop on the calling thread until quit_loop().
  virtual void run_loop() = 0;
  // Ends the event loop (main thread).
  virtual void quit_loop() = 0;
  // Destroys the window, which then calls window_destroyed() (main thread).
  virtual void destroy_window() = 0;
  // Runs `fn` on the main thread ahead of layout and redraw, so a streamed
  // record does not wait for a frame. The default is run_on_main.
  virtual void run_on_main_first(std::function<void()> fn) { run_on_main(std::move(fn)); }

  // Sets the plug-ins up in the order they were given; throws shell::Error.
  void setup_plugins();
  // From now on nothing more reaches the page.
  void set_closing() { closing_ = true; }
  bool closing() const { return closing_; }

 private:
  friend class EngineResponder;
  void enqueue(Outgoing item);
  void drain();
  void release_memory();
  void schedule_trim();
  void refuse(std::string_view why);

  ApplicationContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<EventPlugin> events_;
  Runtime runtime_;
  Router router_;
  std::string key_;
  std::string origin_;
  std::string policy_;
  int exit_code_ = 0;
  std::atomic<bool> closing_{false};
  bool close_saving_ = false;  // the window's close waits for the page's writes (main thread)
  // Each committed page load; an answer reaches only the page that made the call.
  std::uint64_t page_ = 0;  // main thread only
  // A page can post refused messages at will; its warnings may not flood the log.
  RateLimit refusals_{10, std::chrono::seconds(10)};
  OutgoingQueue queue_;
  // Main thread only: records taken from the queue and not yet posted, whether
  // a batch is with the page (and which posting it was), and the batch text
  // posted since memory was last handed back to the system.
  std::deque<Outgoing> held_;
  bool posting_ = false;
  std::uint64_t posting_id_ = 0;
  std::size_t posted_bytes_ = 0;  // and received
  bool trim_scheduled_ = false;
};

}  // namespace shell
