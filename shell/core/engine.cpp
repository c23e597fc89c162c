#include "shell/core/engine.h"

#include <malloc.h>
#include <sodium.h>

#include <exception>
#include <iterator>

#include "shell/core/bridge_message.h"
#include "shell/core/bridge_script.h"
#include "shell/core/content_policy.h"
#include "shell/core/error.h"
#include "shell/core/event_plugin.h"
#include "shell/core/log.h"

namespace shell {

namespace {

constexpr std::string_view kTarget = "zorvi_shell::webview";
// Before the window closes or the program ends, the page writes what it holds:
// it answers when the writes are done (false: a document could not be saved
// and the page asks to stay open once); this is the longest the host waits.
constexpr std::chrono::milliseconds kSavePageTimeout{5000};
// The most batch text the page is given at once (a single larger record goes
// alone), and the batch text after which a drained queue trims the heap.
constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kTrimAfterBytes = std::size_t{16} << 20;
constexpr std::chrono::milliseconds kTrimDelay{2000};
constexpr const char* kSavePageScript =
    "const save = window.__ZORVI_SAVE_BEFORE_EXIT__;"
    "if (typeof save === 'function') return (await save()) !== false;"
    "return true;";

}  // namespace

// Answers one call: the answer waits in the outgoing queue with the page load
// that made the call.
class EngineResponder final : public Responder {
 public:
  EngineResponder(Engine& engine, std::uint64_t id, std::uint64_t page) : engine_(engine), id_(id), page_(page) {}
  void resolve(Json value) override { answer(true, to_json_text(value)); }
  void reject(std::string message) override { answer(false, to_json_text(Json(std::move(message)))); }

 private:
  void answer(bool ok, std::string json) {
    Outgoing item;
    item.kind = Outgoing::Kind::Answer;
    item.id = id_;
    item.page = page_;
    item.ok = ok;
    item.json = std::move(json);
    engine_.enqueue(std::move(item));
  }

  Engine& engine_;
  std::uint64_t id_;
  std::uint64_t page_;
};

Engine::Engine(ApplicationContext context, std::vector<std::unique_ptr<Plugin>> plugins, CommandTable commands)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      events_(std::make_unique<EventPlugin>()),
      router_(context_.capability, *this) {
  // The core's event plug-in has nothing to set up: it serves from the start.
  router_.add_plugin(*events_);
  router_.add_commands(std::move(commands));
#if defined(__GLIBC__)
  // A message, a batch or a document can be tens of megabytes, once. Blocks
  // of a megabyte and more are mapped on their own and go back to the system
  // when freed, instead of raising the heap's threshold for such blocks (which
  // the allocator does after the first one) and staying behind in the heap.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  if (sodium_init() < 0) throw Error("failed to initialise libsodium");
  unsigned char raw[24];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  key_ = hex;
  origin_ = context_.dev_url.empty() ? context_.scheme + "://localhost" : context_.dev_url;
  while (!origin_.empty() && origin_.back() == '/') origin_.pop_back();
  policy_ = shell::content_policy(context_.assets.script_hashes, context_.service_urls);
}

Engine::~Engine() = default;

std::string Engine::bridge_script() const { return shell::bridge_script(key_, post_expression()); }

bool Engine::is_own_page(std::string_view uri) const {
  return uri.size() > origin_.size() && uri.starts_with(origin_) && uri[origin_.size()] == '/';
}

AssetAnswer Engine::answer_asset_request(std::string_view uri, std::string_view path) const {
  if (!is_own_page(uri)) return AssetAnswer::failed("unknown host");
  AssetAnswer answer = answer_asset(context_.assets, path);
  if (!answer.error) answer.content_policy = policy_;
  return answer;
}

std::string Engine::start_address() const {
  return origin_ + "/" + (context_.dev_url.empty() ? context_.window.url : std::string());
}

bool Engine::emit_json(std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event) || closing_) return false;
  Outgoing item;
  item.kind = Outgoing::Kind::Event;
  item.event = std::string(event);
  item.json = std::move(payload_json);
  enqueue(std::move(item));
  return true;
}

void Engine::save_page(std::function<void(bool leave)> done) {
  // Ends once, by the page's answer or by the time limit, whichever comes first.
  struct Saving {
    std::function<void(bool)> done;
    bool ended = false;
    void end(const std::string& why, bool leave = true) {
      if (ended) return;
      ended = true;
      if (!why.empty()) ZLOG_WARN(kTarget, "the page did not finish its writes before the exit: " + why);
      if (!leave) ZLOG_WARN(kTarget, "a document could not be saved: the window stays open");
      done(leave);
    }
  };
  auto saving = std::make_shared<Saving>();
  saving->done = std::move(done);
  // Only a plain false keeps the window: anything else (no answer, an error)
  // closes as before.
  if (!call_page_function(kSavePageScript, [saving](const std::string& error, bool returned_false) {
        saving->end(error, !error.empty() || !returned_false);
      })) {
    saving->end("");
    return;
  }
  run_after(kSavePageTimeout, [saving] { saving->end("no answer in time"); });
}

void Engine::exit(int code) {
  exit_code_ = code;
  run_on_main([this] {
    save_page([this](bool leave) {
      if (leave) quit_loop();
    });
  });
}

void Engine::close_requested() {
  if (close_saving_) return;  // already on its way
  close_saving_ = true;
  save_page([this](bool leave) {
    if (leave) {
      destroy_window();
      return;
    }
    close_saving_ = false;  // stays open; the next close asks again
  });
}

void Engine::window_destroyed() {
  set_closing();
  quit_loop();
}

void Engine::enqueue(Outgoing item) {
  if (queue_.push(std::move(item))) run_on_main_first([this] { drain(); });
}

void Engine::drain() {
  std::deque<Outgoing> items = queue_.take();
  if (closing_) {
    held_.clear();
    return;
  }
  if (held_.empty())
    held_.swap(items);
  else
    std::move(items.begin(), items.end(), std::back_inserter(held_));
  // One batch at a time: the next waits until the page has run this one, so a
  // flood waits here, not in the web view, and reaches the page in pieces.
  if (posting_) return;
  std::string batch = take_batch(
      held_, page_, [this](const std::string& event) { return events_->has_listener(event); }, kMaxBatchBytes);
  if (batch.empty()) {
    release_memory();
    return;
  }
  posting_ = true;
  const std::uint64_t id = ++posting_id_;
  posted_bytes_ += batch.size();
  post_batch(std::move(batch), [this, id] {
    if (id != posting_id_ || !posting_) return;
    posting_ = false;
    drain();
  });
}

void Engine::release_memory() {
  // The records' texts are gone; what they held goes back to the system once
  // a flood has passed, not kept on the heap for the next one.
  std::deque<Outgoing>().swap(held_);
  schedule_trim();
}

void Engine::schedule_trim() {
  // After much traffic either way (batches out, messages in), the heap is
  // trimmed once things have been quiet for a moment: what the traffic held
  // is freed by then, also on the workers.
  if (posted_bytes_ < kTrimAfterBytes || trim_scheduled_) return;
  trim_scheduled_ = true;
  run_after(kTrimDelay, [this] {
    trim_scheduled_ = false;
    posted_bytes_ = 0;
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
  });
}

void Engine::page_loaded() {
  events_->clear();
  ++page_;
  // A batch posted to the page that went is not waited for.
  if (posting_) {
    posting_ = false;
    ++posting_id_;
    run_on_main_first([this] { drain(); });
  }
}

void Engine::refuse(std::string_view why) {
  if (std::optional<std::uint64_t> held = refusals_.admit()) {
    std::string text = "bridge call refused: ";
    text += why;
    if (*held) text += " (" + std::to_string(*held) + " more refused before this one)";
    ZLOG_WARN(kTarget, text);
  }
}

void Engine::receive(std::string_view text) {
  posted_bytes_ += text.size();
  schedule_trim();
  // Only our own page, in the top frame of the window, holds the key.
  if (!is_own_page(page_address())) {
    refuse("the page is not ours");
    return;
  }
  BridgeMessage msg = read_bridge_message(text, key_);
  switch (msg.kind) {
    case BridgeMessage::Kind::Refused: refuse("not from the bridge of this page"); return;
    case BridgeMessage::Kind::Unreadable:
      refuse(msg.error);
      EngineResponder(*this, msg.id, page_).reject(std::move(msg.error));
      return;
    case BridgeMessage::Kind::Call: break;
  }
  Invocation inv(std::move(msg.command), std::move(msg.args), context_.window.label, this,
                 std::make_shared<EngineResponder>(*this, msg.id, page_));
  router_.route(std::move(inv));
}

int Engine::run() {
  setup_plugins();
  start_toolkit();
  show_window();
  run_loop();
  set_closing();
  return exit_code_;
}

void Engine::setup_plugins() {
  for (auto& plugin : plugins_) {
    // (A reference to a temporary here would dangle before setup() reads it.)
    static const Json kNone;
    auto found = context_.plugin_settings.find(plugin->name());
    const Json& settings = found != context_.plugin_settings.end() ? *found : kNone;
    try {
      plugin->setup(*this, settings);
    } catch (const Error&) {
      throw;
    } catch (const std::exception& e) {
      throw Error(e.what());
    }
    router_.add_plugin(*plugin);
  }
}

}  // namespace shell
