// What the host holds while it reads bridge messages and sends events: prints
// the heap in use and the resident memory after reading a large message of
// small values (with and without the count of values), and after each of
// three floods of events that the page takes in full.
//   host_memory [flood MB] (default 100)
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/bridge_message.h"
#include "shell/core/engine.h"
#include "shell/core/json.h"

namespace {

// Measures two paths in turn: first the message reader alone, then a Host, an engine without a
// real window, that takes a listen call and is flooded with events. In a flood a producer thread
// emits while the main thread drains the Host's mutex-guarded queue. Completions of posted batches
// go through that same queue, so they run only from pump.
double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts in pages: 25,600 resident pages of 4,096 bytes give 100 MB. If the file cannot be
  // read, both counts stay 0 and so does the result.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Counts blocks allocated from malloc's arenas; blocks it maps directly with mmap are reported in
// another field.
double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// A backend whose main loop is a queue run here; the page takes each batch at once.
class Host final : public shell::Engine {
 public:
  explicit Host(shell::ApplicationContext context) : Engine(std::move(context), {}, {}) { setup_plugins(); }
  std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
  void run_on_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    main_.push_back(std::move(fn));
  }
  void spawn(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void pump() {
    for (;;) {
      std::deque<std::function<void()>> fns;
      {
        std::lock_guard lock(mutex_);
        // Taking the whole queue and running it after the lock is released lets a function call
        // run_on_main without deadlock; what it adds is picked up by the next pass.
        fns.swap(main_);
      }
      if (fns.empty()) return;
      for (auto& fn : fns) fn();
    }
  }
  // Four lines: key, id, command, arguments. Dumping the command as JSON quotes it and escapes any
  // line break, so it stays on its line.
  std::string call(std::uint64_t id, const std::string& cmd, const shell::Json& args) const {
    return key() + "\n" + std::to_string(id) + "\n" + shell::Json(cmd).dump() + "\n" + args.dump();
  }
  std::size_t received = 0;

 protected:
  std::string post_expression() const override { return "window.post"; }
  void post_batch(std::string batch, std::function<void()> done) override {
    received += batch.size();
    // Queued rather than called here, so the completion never runs inside the caller's own call.
    run_on_main(std::move(done));
  }
  bool call_page_function(const char*, std::function<void(std::string, bool)>) override { return false; }
  void run_after(std::chrono::milliseconds, std::function<void()>) override {}
  std::string page_address() const override { return "zorvi-app://localhost/index.html"; }
  void start_toolkit() override {}
  void show_window() override {}
  void run_loop() override {}
  void quit_loop() override {}
  void destroy_window() override {}

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> main_;
};

void bridge_figures() {
  std::string args = "[";
  while (args.size() < 30u * 1024 * 1024) args += "{\"a\":0},";
  // Each element is 8 characters, so the loop ends at 3,932,160 objects; the last comma becomes
  // the closing bracket.
  args.back() = ']';
  const std::string key(48, 'k');
  const std::string text = key + "\n1\n\"plugin:log|log\"\n" + args;
  for (std::size_t values : {static_cast<std::size_t>(SIZE_MAX), shell::kMaxBridgeValues}) {
    malloc_trim(0);
    const double before = heap_mb();
    // The message is still alive when the heap is read again below, so the difference includes
    // what it holds.
    shell::BridgeMessage m =
        shell::read_bridge_message(text, key, shell::kMaxBridgeMessageBytes, shell::kMaxBridgeDepth, values);
    std::printf("bridge message of %.0f MB of small values, %s: %s, heap +%.0f MB\n",
                static_cast<double>(args.size()) / (1024.0 * 1024.0),
                values == SIZE_MAX ? "values not counted" : "values counted",
                m.kind == shell::BridgeMessage::Kind::Call ? "read" : "refused", heap_mb() - before);
  }
}

void flood_figures(std::size_t megabytes) {
  shell::ApplicationContext c;
  c.scheme = "zorvi-app";
  c.bridge_handler = "zorvi";
  c.window.label = "main";
  c.window.url = "index.html";
  c.capability.window_pattern = "main";
  c.capability.allowed = {"plugin:event|listen"};
  Host host(c);
  host.page_loaded();
  host.receive(host.call(1, "plugin:event|listen", shell::Json{{"event", "flood"}}));
  // Runs what the listen call queued before the baseline is printed.
  host.pump();
  std::printf("events: resident %.0f MB, heap %.0f MB before the floods\n", resident_mb(), heap_mb());
  const std::string delta(100, 'x');
  for (int round = 1; round <= 3; ++round) {
    // The records are made on another thread, as a stream's are.
    std::atomic<bool> made{false};
    std::thread producer([&] {
      // Only the delta text counts towards the size: 100 MB is 1,048,576 events of 100 bytes.
      for (std::size_t sent = 0; sent < megabytes * 1024 * 1024; sent += delta.size())
        host.emit("flood", shell::Json{{"event_type", "update"}, {"delta", delta}});
      made = true;
    });
    while (!made) host.pump();
    producer.join();
    // Picks up whatever was queued after the loop's last pump returned.
    host.pump();
    std::printf("events: after flood %d of %zu MB: resident %.0f MB, heap %.0f MB\n", round, megabytes, resident_mb(),
                heap_mb());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0, and the floods then send nothing.
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  bridge_figures();
  flood_figures(megabytes);
  return 0;
}
