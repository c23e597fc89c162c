// The engine's bridge with a fake backend: which messages become calls, how
// answers and events reach the page in batches, and what a new page load does
// to the answers still on their way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/engine.h"
#include "shell/core/error.h"
#include "shell/core/outgoing.h"
#include "tests/native/support/asset_table.h"
#include "tests/native/support/log_capture.h"

namespace {

using shell::Json;

// A backend whose main loop is a list the test runs by hand. Made with its
// plug-ins set up, or not yet for a test of run().
class FakeBackend final : public shell::Engine {
 public:
  explicit FakeBackend(shell::ApplicationContext context, shell::CommandTable commands,
                       std::vector<std::unique_ptr<shell::Plugin>> plugins = {}, bool set_up = true)
      : Engine(std::move(context), std::move(plugins), std::move(commands)) {
    if (set_up) setup_plugins();
  }

  std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
  void run_on_main(std::function<void()> fn) override { main_.push_back(std::move(fn)); }

  // Runs what was posted to the main loop, including what that posts.
  void pump() {
    while (!main_.empty()) pump_once();
  }
  // The records the page received since the last call, in order.
  std::vector<Json> received() {
    std::vector<Json> out;
    for (const std::string& batch : batches_)
      for (Json& record : Json::parse(batch)) out.push_back(std::move(record));
    batches_.clear();
    return out;
  }
  std::string message(std::uint64_t id, const std::string& cmd, const Json& args, std::string key = {}) const {
    return (key.empty() ? this->key() : key) + "\n" + std::to_string(id) + "\n" + Json(cmd).dump() + "\n" + args.dump();
  }

  std::string address = "zorvi-app://localhost/index.html";
  int quits = 0;
  int destroys = 0;
  // Whether a page is shown, the page functions called and the delayed runs
  // asked for, in order; the test finishes or fires them by hand.
  bool page_shown = false;
  struct PageCall {
    std::string body;
    std::function<void(std::string, bool)> done;
  };
  std::vector<PageCall> page_calls;
  struct Delayed {
    std::chrono::milliseconds delay;
    std::function<void()> fn;
  };
  std::vector<Delayed> delayed;
  bool hold_batches = false;
  std::vector<std::function<void()>> held_batches;
  // A run's steps go to `steps`, when set; its loop runs `in_loop`, then what
  // is queued, until it is ended.
  std::vector<std::string>* steps = nullptr;
  bool toolkit_fails = false;
  std::function<void()> in_loop;

 protected:
  std::string post_expression() const override { return "window.fakePost"; }
  // The page runs each batch on the next turn of the loop, unless the test
  // holds them (then finish_batches() runs them).
  void post_batch(std::string batch, std::function<void()> done) override {
    batches_.push_back(std::move(batch));
    if (hold_batches)
      held_batches.push_back(std::move(done));
    else
      run_on_main(std::move(done));
  }
  bool call_page_function(const char* body, std::function<void(std::string, bool)> done) override {
    if (!page_shown) return false;
    page_calls.push_back({body, std::move(done)});
    return true;
  }
  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    delayed.push_back({delay, std::move(fn)});
  }
  std::string page_address() const override { return address; }
  void start_toolkit() override {
    note("toolkit");
    if (toolkit_fails) throw shell::Error("no display");
  }
  void show_window() override { note("window"); }
  void run_loop() override {
    note("loop");
    if (in_loop) in_loop();
    while (quits == 0 && !main_.empty()) pump_once();
  }
  void quit_loop() override { ++quits; }
  // The window, once destroyed, tells the engine, as the toolkit's signal does.
  void destroy_window() override {
    ++destroys;
    page_shown = false;
    window_destroyed();
  }

 private:
  void pump_once() {
    auto fns = std::move(main_);
    main_.clear();
    for (auto& fn : fns) fn();
  }
  void note(const char* step) {
    if (steps) steps->push_back(step);
  }

  std::vector<std::function<void()>> main_;
  std::vector<std::string> batches_;
};

shell::ApplicationContext test_context() {
  shell::ApplicationContext c;
  c.scheme = "zorvi-app";
  c.bridge_handler = "zorvi";
  c.window.label = "main";
  c.window.url = "index.html";
  c.capability.window_pattern = "main";
  c.capability.allowed = {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit"};
  return c;
}

// The calls the program's handler took, unanswered until the test answers them.
struct Held {
  std::vector<shell::Invocation> calls;
  shell::CommandTable handler() {
    return {{"hold", {shell::RunOn::Main, [this](shell::Invocation inv) { calls.push_back(std::move(inv)); }}}};
  }
};

// A plug-in that notes its name when it is set up, and then fails if told to.
class NotingPlugin final : public shell::Plugin {
 public:
  NotingPlugin(std::string name, std::vector<std::string>& order, bool fails = false)
      : name_(std::move(name)), order_(order), fails_(fails) {}
  std::string name() const override { return name_; }
  void setup(shell::AppHandle&, const Json&) override {
    order_.push_back(name_);
    if (fails_) throw shell::Error("the set-up of " + name_ + " failed");
  }

 private:
  std::string name_;
  std::vector<std::string>& order_;
  bool fails_;
};

Json answer(std::uint64_t id, bool ok, Json v) { return Json{{"t", "a"}, {"id", id}, {"ok", ok}, {"v", std::move(v)}}; }

TEST(Engine, AnAnswerForACallOfAnEarlierPageLoadIsDropped) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  engine.page_loaded();
  engine.receive(engine.message(7, "hold", Json::object()));
  ASSERT_EQ(held.calls.size(), 1u);

  // The page reloads; the new page happens to use the same id for its own call.
  engine.page_loaded();
  engine.receive(engine.message(7, "hold", Json::object()));
  ASSERT_EQ(held.calls.size(), 2u);

  held.calls[0].resolve("for the page that has gone");
  engine.pump();
  EXPECT_TRUE(engine.received().empty()) << "the new page never issued this call";

  held.calls[1].resolve("for the new page");
  engine.pump();
  EXPECT_EQ(engine.received(), std::vector<Json>{answer(7, true, "for the new page")});
}

TEST(Engine, OnlyKeyedMessagesFromOurPageBecomeCalls) {
  struct Case {
    const char* name;
    std::string address;
    std::function<std::string(const FakeBackend&)> text;
    std::size_t calls;          // calls the handler took
    std::vector<Json> answers;  // what the page receives
  } cases[] = {
      {"a call",
       "zorvi-app://localhost/index.html",
       [](const FakeBackend& e) { return e.message(3, "hold", Json::object()); },
       1,
       {}},
      {"another page holds no key",
       "https://example.test/",
       [](const FakeBackend& e) { return e.message(3, "hold", Json::object()); },
       0,
       {}},
      {"a look-alike origin",
       "zorvi-app://localhost.example/index.html",
       [](const FakeBackend& e) { return e.message(3, "hold", Json::object()); },
       0,
       {}},
      {"no page", "", [](const FakeBackend& e) { return e.message(3, "hold", Json::object()); }, 0, {}},
      {"wrong key",
       "zorvi-app://localhost/index.html",
       [](const FakeBackend& e) { return e.message(3, "hold", Json::object(), std::string(e.key().size(), '0')); },
       0,
       {}},
      {"not a message", "zorvi-app://localhost/index.html", [](const FakeBackend&) { return std::string(); }, 0, {}},
      {"unreadable arguments are answered",
       "zorvi-app://localhost/index.html",
       [](const FakeBackend& e) { return e.key() + "\n4\n\"hold\"\n{"; },
       0,
       {answer(4, false, "invalid bridge message: the arguments cannot be read: ")}},
      {"an unknown command is answered",
       "zorvi-app://localhost/index.html",
       [](const FakeBackend& e) { return e.message(5, "nothing", Json::object()); },
       0,
       {answer(5, false, "Command nothing not found")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held held;
    FakeBackend engine(test_context(), held.handler());
    engine.page_loaded();
    engine.address = c.address;
    engine.receive(c.text(engine));
    engine.pump();
    EXPECT_EQ(held.calls.size(), c.calls);
    std::vector<Json> got = engine.received();
    ASSERT_EQ(got.size(), c.answers.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // An error text may go on with the reader's own words.
      if (got[i]["v"].is_string() && c.answers[i]["v"].is_string()) {
        std::string want = c.answers[i]["v"];
        EXPECT_EQ(got[i]["v"].get<std::string>().rfind(want, 0), 0u) << got[i].dump();
        got[i]["v"] = want;
      }
      EXPECT_EQ(got[i], c.answers[i]);
    }
  }
}

TEST(Engine, EventsReachListenersInOrderWithAnswersAndStopAtANewPage) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  engine.page_loaded();
  engine.emit("progress", Json{{"n", 0}});  // nobody listens yet
  engine.pump();
  engine.receive(engine.message(1, "plugin:event|listen", Json{{"event", "progress"}}));
  engine.pump();
  std::vector<Json> got = engine.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["id"], 1);
  EXPECT_TRUE(got[0]["ok"].get<bool>());

  // Records made before a drain go out together, in the order they were made.
  engine.receive(engine.message(2, "hold", Json::object()));
  engine.emit("progress", Json{{"n", 1}});
  engine.emit("other", Json{{"n", 2}});
  held.calls.at(0).resolve(Json{{"done", true}});
  engine.emit("progress", Json{{"n", 3}});
  engine.pump();
  EXPECT_EQ(engine.received(), (std::vector<Json>{
                                   Json{{"t", "e"}, {"e", "progress"}, {"p", {{"n", 1}}}},
                                   answer(2, true, Json{{"done", true}}),
                                   Json{{"t", "e"}, {"e", "progress"}, {"p", {{"n", 3}}}},
                               }));

  // A new page has no listeners until it asks again.
  engine.page_loaded();
  engine.emit("progress", Json{{"n", 4}});
  engine.pump();
  EXPECT_TRUE(engine.received().empty());
  EXPECT_FALSE(engine.emit("not a name", Json()));
}

TEST(Engine, ExitSavesThePageThenQuitsWithTheCode) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  engine.exit(3);
  EXPECT_EQ(engine.quits, 0) << "quits on the main loop";
  engine.pump();
  EXPECT_EQ(engine.quits, 1);
  EXPECT_EQ(engine.exit_code(), 3);
}

// A run sets the plug-ins up in their order, starts the toolkit, shows the
// window and runs the loop; once the loop has ended nothing more reaches the
// page, and the run returns the exit code. A failed set-up ends the run before
// the toolkit starts; a toolkit that cannot start, before a window is shown.
TEST(Engine, ARunSetsUpStartsTheToolkitShowsTheWindowAndLoopsInThatOrder) {
  enum class Fails { Nothing, ASetUp, TheToolkit };
  struct Case {
    const char* name;
    Fails fails;
    std::vector<std::string> steps;
  } cases[] = {
      {"a run to its end", Fails::Nothing, {"first", "second", "toolkit", "window", "loop"}},
      {"a plug-in's set-up fails", Fails::ASetUp, {"first"}},
      {"the toolkit cannot start", Fails::TheToolkit, {"first", "second", "toolkit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps;
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(std::make_unique<NotingPlugin>("first", steps, c.fails == Fails::ASetUp));
    plugins.push_back(std::make_unique<NotingPlugin>("second", steps));
    Held held;
    FakeBackend engine(test_context(), held.handler(), std::move(plugins), /*set_up=*/false);
    engine.steps = &steps;
    engine.toolkit_fails = c.fails == Fails::TheToolkit;
    bool reached_in_loop = false;
    engine.in_loop = [&] {
      reached_in_loop = engine.emit("progress", Json());
      engine.exit(3);
    };
    if (c.fails == Fails::Nothing) {
      EXPECT_EQ(engine.run(), 3);
      EXPECT_TRUE(reached_in_loop);
      EXPECT_EQ(engine.quits, 1);
      EXPECT_FALSE(engine.emit("progress", Json())) << "the loop has ended";
    } else {
      EXPECT_THROW(engine.run(), shell::Error);
    }
    EXPECT_EQ(steps, c.steps);
  }
}

// The page is asked once to write what it holds; the caller goes on once,
// whichever of the page's answer, its failure and the five seconds comes first,
// and only a late or failed save is logged. Only the page's plain false (a
// document it could not save) keeps the window open.
TEST(Engine, SavingThePageEndsOnceByAnswerOrTimeLimit) {
  constexpr std::string_view kWebview = "zorvi_shell::webview";
  enum class First { Answer, AnswerFalse, Failure, TimeLimit, NoPage };
  struct Case {
    const char* name;
    First first;
    std::vector<std::string> logs;
  } cases[] = {
      {"the page answers", First::Answer, {}},
      {"the page could not save a document",
       First::AnswerFalse,
       {"a document could not be saved: the window stays open"}},
      {"the page's function fails",
       First::Failure,
       {"the page did not finish its writes before the exit: save failed"}},
      {"no answer in five seconds",
       First::TimeLimit,
       {"the page did not finish its writes before the exit: no answer in time"}},
      {"no page", First::NoPage, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zorvi::testing::LogCapture logs;
    Held held;
    FakeBackend engine(test_context(), held.handler());
    engine.page_shown = c.first != First::NoPage;
    int done = 0;
    bool left = false;
    engine.save_page([&](bool leave) {
      ++done;
      left = leave;
    });
    if (c.first == First::NoPage) {
      EXPECT_EQ(done, 1);
      EXPECT_TRUE(engine.delayed.empty());
      EXPECT_TRUE(logs.messages(kWebview).empty());
      continue;
    }
    ASSERT_EQ(engine.page_calls.size(), 1u);
    EXPECT_NE(engine.page_calls[0].body.find("window.__ZORVI_SAVE_BEFORE_EXIT__"), std::string::npos);
    EXPECT_NE(engine.page_calls[0].body.find("await save()"), std::string::npos);
    ASSERT_EQ(engine.delayed.size(), 1u);
    EXPECT_EQ(engine.delayed[0].delay, std::chrono::milliseconds(5000));
    EXPECT_EQ(done, 0);
    // The first ending, then the other two, which change nothing.
    if (c.first == First::TimeLimit) engine.delayed[0].fn();
    if (c.first == First::Answer) engine.page_calls[0].done("", false);
    if (c.first == First::AnswerFalse) engine.page_calls[0].done("", true);
    if (c.first == First::Failure) engine.page_calls[0].done("save failed", false);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(left, c.first != First::AnswerFalse);
    engine.delayed[0].fn();
    engine.page_calls[0].done("", false);
    engine.page_calls[0].done("late failure", true);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(logs.messages(kWebview), c.logs);
  }
}

// A close of the window asks the page to write what it holds, once however
// often the close is asked for meanwhile; the window goes when the page is
// done (or gave no answer in time, or there is none), or stays open when the
// page could not save a document, and the next close asks again. Once the
// window is gone nothing more reaches the page and the loop ends.
TEST(Engine, AClosedWindowGoesOnceThePageHasWrittenWhatItHolds) {
  enum class Answer { Saved, CouldNotSave, NoAnswer, NoPage };
  struct Case {
    const char* name;
    Answer answer;
    bool goes;
  } cases[] = {
      {"the page saved", Answer::Saved, true},
      {"the page could not save a document", Answer::CouldNotSave, false},
      {"no answer in five seconds", Answer::NoAnswer, true},
      {"no page", Answer::NoPage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zorvi::testing::LogCapture logs;
    Held held;
    FakeBackend engine(test_context(), held.handler());
    engine.page_shown = c.answer != Answer::NoPage;
    engine.close_requested();
    if (c.answer != Answer::NoPage) {
      engine.close_requested();  // asked again while the page writes
      ASSERT_EQ(engine.page_calls.size(), 1u);
      EXPECT_NE(engine.page_calls[0].body.find("window.__ZORVI_SAVE_BEFORE_EXIT__"), std::string::npos);
      EXPECT_EQ(engine.destroys, 0);
      EXPECT_TRUE(engine.emit("progress", Json())) << "the page still receives while it writes";
      if (c.answer == Answer::Saved) engine.page_calls[0].done("", false);
      if (c.answer == Answer::CouldNotSave) engine.page_calls[0].done("", true);
      if (c.answer == Answer::NoAnswer) engine.delayed.at(0).fn();
    }
    EXPECT_EQ(engine.destroys, c.goes ? 1 : 0);
    EXPECT_EQ(engine.quits, c.goes ? 1 : 0);
    EXPECT_EQ(engine.emit("progress", Json()), !c.goes);
    if (c.goes) continue;
    engine.close_requested();
    ASSERT_EQ(engine.page_calls.size(), 2u) << "the next close asks again";
    engine.page_calls[1].done("", false);
    EXPECT_EQ(engine.destroys, 1);
    EXPECT_EQ(engine.quits, 1);
    EXPECT_FALSE(engine.emit("progress", Json()));
  }
}

// One check of "our page" serves the bridge, the navigation policy and the
// scheme: our origin followed by a path, nothing that only begins the same.
TEST(Engine, OwnPagesAndTheSchemeAnswers) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  const std::pair<const char*, bool> pages[] = {
      {"zorvi-app://localhost/index.html", true},
      {"zorvi-app://localhost/", true},
      {"zorvi-app://localhost", false},
      {"zorvi-app://localhost.example/", false},
      {"zorvi-app://localhostx/index.html", false},
      {"zorvi-app://other/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (auto [uri, own] : pages) EXPECT_EQ(engine.is_own_page(uri), own) << uri;

  zorvi::testing::AssetTable table({{"/index.html", "<shell>"}, {"/assets/app.js", "js"}});
  shell::ApplicationContext context = test_context();
  context.assets = table.assets;
  context.assets.script_hashes = {"'sha256-abc'"};
  FakeBackend served(context, held.handler());
  struct Request {
    const char* uri;
    const char* path;
    const char* error;
    const char* bytes;
    const char* type;
  } requests[] = {
      {"zorvi-app://localhost/assets/app.js", "/assets/app.js", nullptr, "js", "text/javascript"},
      {"zorvi-app://localhost/missing", "/missing", nullptr, "<shell>", "text/html"},
      {"zorvi-app://elsewhere/assets/app.js", "/assets/app.js", "unknown host", "", ""},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.uri);
    const shell::AssetAnswer answer = served.answer_asset_request(r.uri, r.path);
    EXPECT_EQ(answer.error ? std::string(answer.error) : "", r.error ? std::string(r.error) : "");
    EXPECT_EQ(answer.bytes, r.bytes);
    EXPECT_EQ(answer.content_type, r.type);
    if (r.error) {
      EXPECT_EQ(answer.content_policy, "");
    } else {
      EXPECT_EQ(answer.content_policy, served.content_policy());
      EXPECT_NE(answer.content_policy.find("'sha256-abc'"), std::string::npos);
    }
  }

  // An entry that cannot be decompressed is not found, and so is a table without entries.
  static const std::uint8_t kBroken[] = {0xFF, 0x00, 0x13};
  static const shell::EmbeddedAsset kEntry{"/index.html", kBroken, 10};
  shell::EmbeddedAssets broken;
  broken.find = [](std::string_view) -> const shell::EmbeddedAsset* { return &kEntry; };
  EXPECT_STREQ(shell::answer_asset(broken, "/").error, "not found");
  EXPECT_STREQ(shell::answer_asset(shell::EmbeddedAssets{}, "/").error, "not found");
}

// The bridge script posts through the backend's expression and does nothing
// where it is not a function.
TEST(Engine, TheBridgeScriptPostsThroughTheBackendsExpression) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  const std::string script = engine.bridge_script();
  EXPECT_NE(script.find("const post = window.fakePost;"), std::string::npos);
  EXPECT_NE(script.find("if (typeof post !== \"function\") return;"), std::string::npos);
  EXPECT_NE(script.find(engine.key()), std::string::npos);
  EXPECT_EQ(script.find("webkit"), std::string::npos) << "the backend's names stay in the backend";
}

// A flood of records reaches the page in batches of bounded size, one at a
// time: the next is posted once the page has run the one before, so the flood
// waits in the host rather than in the web view. A batch the page that went
// never ran is not waited for.
TEST(Engine, AFloodReachesThePageInBoundedBatchesOneAtATime) {
  Held held;
  FakeBackend engine(test_context(), held.handler());
  engine.page_loaded();
  engine.receive(engine.message(1, "plugin:event|listen", Json{{"event", "flood"}}));
  engine.pump();
  engine.received();

  engine.hold_batches = true;
  const std::string piece(100 * 1024, 'x');
  const int count = 100;  // 10 MB in all
  for (int i = 0; i < count / 2; ++i) engine.emit("flood", Json{{"i", i}, {"t", piece}});
  engine.pump();
  // More while the first batch is with the page.
  for (int i = count / 2; i < count; ++i) engine.emit("flood", Json{{"i", i}, {"t", piece}});
  engine.pump();
  std::size_t posted = 0, largest = 0;
  int next = 0;
  while (!engine.held_batches.empty()) {
    ASSERT_EQ(engine.held_batches.size(), 1u);  // never a second before the first ran
    std::vector<Json> got = engine.received();
    ++posted;
    std::size_t size = 0;
    for (const Json& r : got) {
      EXPECT_EQ(r["p"]["i"], next++);
      size += r.dump().size();
    }
    largest = std::max(largest, size);
    auto done = std::move(engine.held_batches.front());
    engine.held_batches.clear();
    done();
    engine.pump();
  }
  EXPECT_EQ(next, count);
  EXPECT_GT(posted, 5u);
  EXPECT_LT(largest, std::size_t{2} << 20);

  // The page goes while a batch is with it: the new page is not kept waiting.
  engine.emit("flood", Json{{"i", 0}});
  engine.pump();
  ASSERT_EQ(engine.held_batches.size(), 1u);
  engine.received();
  engine.page_loaded();
  engine.receive(engine.message(2, "plugin:event|listen", Json{{"event", "flood"}}));
  engine.pump();
  EXPECT_EQ(engine.received().size(), 1u);  // the answer of the listen
  engine.held_batches.front()();            // the old page's batch ends late: no harm
  engine.held_batches.clear();
  engine.pump();
}

TEST(OutgoingQueue, AsksForOneDrainUntilTaken) {
  shell::OutgoingQueue queue;
  EXPECT_TRUE(queue.push({}));
  EXPECT_FALSE(queue.push({}));
  EXPECT_EQ(queue.take().size(), 2u);
  EXPECT_TRUE(queue.push({}));
}

}  // namespace
