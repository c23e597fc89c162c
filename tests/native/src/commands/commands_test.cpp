#include "src/commands/ai_commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/core/log_output.h"
#include "shell/core/router.h"
#include "src/app_context.h"
#include "src/commands/ai_commands.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/files.h"
#include "tests/native/support/log_capture.h"
#include "tests/native/support/standin.h"

namespace {

using shell::Json;
using zorvi::testing::Answer;
using zorvi::testing::Emit;
using zorvi::testing::FakeApp;
using zorvi::testing::LogCapture;
using zorvi::testing::RecordingResponder;
using zorvi::testing::sse;
using zorvi::testing::SuggestionStandIn;

// The commands as the program's table holds them; `tools` marks those that
// take a tool list.
struct Command {
  const char* name;
  std::function<void(shell::Invocation)> entry;
  // Decides whether valid_args adds a tool list and whether the request body is expected to carry
  // one.
  bool tools;
};
// Built on first use and kept for the whole program, so references to its elements stay valid. The
// entry functions are copied out because the table itself is a local of the initialiser. at()
// throws if a listed name is not in the table, so a renamed command stops the tests instead of
// being skipped.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = [] {
    const shell::CommandTable table = zorvi::commands::command_table();
    std::vector<Command> out;
    for (auto [name, tools] : std::initializer_list<std::pair<const char*, bool>>{
             {"replace_content", false},
             {"replace_selected_content", false},
             {"insert_content", false},
             {"insert_content_bombs", false},
             {"rewrite_node", false},
             {"revise_content", true},
             {"ask_agent", true},
         })
      out.push_back({name, table.at(name).fn, tools});
    return out;
  }();
  return all;
}
// An unknown name means a mistake in a test case, not in a command, so it throws instead of
// returning something a test could run.
const Command& command(std::string_view name) {
  for (const auto& c : commands())
    if (c.name == name) return c;
  throw std::logic_error("no such command");
}

const std::string kIndicator = "loading-indicator-events";
// A distinctive value, so that finding it in a log record or on standard output can only mean that
// the token was written there.
const std::string kToken = "tok-SECRET-9f8e7d";

// A complete set that decodes. Tests erase or replace single keys in their own copy, so a
// rejection can be traced to that one change.
Json valid_args(bool tools) {
  Json a = {{"messages", Json::parse(R"([{"role":"user","content":"Write."}])")},
            {"model", "gpt-4.1-mini"},
            {"accessToken", kToken},
            {"listeningEventName", "ch:1"}};
  if (tools) a["tools"] = Json::parse(R"([{"type":"function","name":"list_files"}])");
  return a;
}

// Calls the entry directly, without the router, and waits for the answer. If none comes, the
// failure is recorded and an empty Answer returned, so a table test goes on with its next case.
Answer call(const Command& c, Json args, FakeApp& app) {
  auto responder = std::make_shared<RecordingResponder>();
  c.entry(zorvi::testing::make_call(c.name, std::move(args), app, responder));
  auto answer = responder->wait();
  EXPECT_TRUE(answer) << "no answer";
  return answer.value_or(Answer{});
}

// --- decoding: no stand-in needed, nothing may reach the network --------------

TEST(AiCommandArgs, RejectionTable) {
  // A JSON value and the words a rejection uses for it. Scalars are quoted with their value, such
  // as integer `5`, while null, sequences and maps are named by kind alone.
  struct Wrong {
    Json value;
    std::string found;
  };
  const std::vector<Wrong> wrong = {
      {nullptr, "null"},     {true, "boolean `true`"},    {false, "boolean `false`"},
      {5, "integer `5`"},    {-7, "integer `-7`"},        {1.5, "floating point `1.5`"},
      {"s", "string \"s\""}, {Json::array(), "sequence"}, {Json::object(), "map"},
  };
  // Lives across the whole table, so the check at the end covers each rejected call: none may log
  // anything.
  LogCapture logs;
  for (const Command& c : commands()) {
    // Listed in the order in which the commands read them; tools is added last for the commands
    // that take it.
    std::vector<std::string> keys = {"messages", "model", "accessToken", "listeningEventName"};
    if (c.tools) keys.push_back("tools");
    for (const std::string& key : keys) {
      const bool list = key == "messages" || key == "tools";
      const std::string prefix = "invalid args `" + key + "` for command `" + std::string(c.name) + "`: ";
      // Absent.
      {
        SCOPED_TRACE(std::string(c.name) + " without " + key);
        FakeApp app;
        Json args = valid_args(c.tools);
        args.erase(key);
        Answer a = call(c, args, app);
        EXPECT_FALSE(a.resolved);
        // For model and ask_agent the full text is: invalid args `model` for command `ask_agent`:
        // command ask_agent missing required key model.
        EXPECT_EQ(a.rejection, prefix + "command " + c.name + " missing required key " + key);
        EXPECT_EQ(app.attempts(), 0u);
      }
      // Every wrong kind.
      for (const Wrong& w : wrong) {
        // Skips the value whose kind fits the key, the empty array for the two lists and "s" for
        // the strings. That leaves eight wrong values for each key.
        if ((list && w.value.is_array()) || (!list && w.value.is_string())) continue;
        SCOPED_TRACE(std::string(c.name) + " " + key + " = " + w.value.dump());
        FakeApp app;
        Json args = valid_args(c.tools);
        args[key] = w.value;
        Answer a = call(c, args, app);
        EXPECT_EQ(a.rejection,
                  prefix + "invalid type: " + w.found + ", expected " + (list ? "a sequence" : "a string"));
        EXPECT_EQ(app.attempts(), 0u);
      }
    }
    // Keys are read in order: the first failing one is named.
    FakeApp app;
    Json args = valid_args(c.tools);
    // Erased in the opposite order to the reading order. The rejection still has to name model,
    // because it is read before accessToken.
    args.erase("accessToken");
    args.erase("model");
    EXPECT_EQ(call(c, args, app).rejection, std::string("invalid args `model` for command `") + c.name + "`: command " +
                                                c.name + " missing required key model");
    args = valid_args(c.tools);
    // Two wrong kinds at once, at the last and the first of the four common keys: messages is read
    // first, so its error is the one returned.
    args["listeningEventName"] = 1;
    args["messages"] = "x";
    EXPECT_EQ(call(c, args, app).rejection.find("invalid args `messages`"), 0u);
    // A payload that is an array has no keys, so it gives the same rejection as an object without
    // messages.
    EXPECT_EQ(call(c, Json::array({1, 2}), app).rejection, std::string("invalid args `messages` for command `") +
                                                               c.name + "`: command " + c.name +
                                                               " missing required key messages");
    // A bytes payload has its own wording, which tells the caller that the form of the call is
    // wrong and not that a key was forgotten.
    EXPECT_EQ(call(c, Json::binary({1, 2, 3}), app).rejection,
              std::string("invalid args `messages` for command `") + c.name + "`: command " + c.name +
                  " expected a value for key messages but the IPC call used a bytes payload");
    EXPECT_EQ(app.attempts(), 0u);
  }
  EXPECT_TRUE(logs.records().empty());
}

// The arguments are valid here, so the missing window is the first thing that can stop the call.
TEST(AiCommandArgs, NoMainWindow) {
  LogCapture logs;
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.has_main_window = false;
    ::testing::internal::CaptureStdout();
    Answer a = call(c, valid_args(c.tools), app);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(a.rejection, "Failed to get main window");
    EXPECT_EQ(app.attempts(), 0u);
    // For ask_agent this also fixes an order: the window is looked up before the "messages: " line
    // is printed.
    EXPECT_EQ(out, "");
  }
  EXPECT_TRUE(logs.records().empty());
}

// --- against the stand-in ------------------------------------------------------

class AiCommandStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin_ = new SuggestionStandIn();
    setenv("ZORVI_PRODUCT_API_URL", standin_->url().c_str(), 1);
  }
  static void TearDownTestSuite() {
    // Removed before the server goes away, so tests that run later in the same process are not
    // pointed at a closed port.
    unsetenv("ZORVI_PRODUCT_API_URL");
    delete standin_;
    standin_ = nullptr;
  }
  // Drops what the previous test left behind, so that requests() counts just this test's calls.
  void SetUp() override { standin_->reset(); }

  // Appending element by element gives an array even for a single step, where brace construction
  // from one Json value might copy that value instead.
  static Json steps(std::initializer_list<Json> list) {
    Json out = Json::array();
    for (const auto& s : list) out.push_back(s);
    return out;
  }
  // Puts the records into a single step, so they are written together. Tests that need separate
  // batches put a pause between two sends.
  static Json send(std::initializer_list<Json> records) {
    Json list = Json::array();
    for (const auto& r : records) list.push_back(r);
    return {{"send", sse(list)}};
  }
  // The records' lines written `times` over by the stand-in.
  static Json repeat(int times, std::initializer_list<Json> records) {
    Json list = Json::array();
    for (const auto& r : records) list.push_back(r);
    return {{"repeat", times}, {"records", std::move(list)}};
  }
  // Long enough that the bytes sent before it are normally read as a batch of their own. The cases
  // about message_stop depend on this, because a stop drops the rest of its batch.
  static Json pause(int ms = 60) { return {{"delay", ms}}; }
  static Json ok(Json steps_) { return {{"status", 200}, {"steps", std::move(steps_)}}; }

  static SuggestionStandIn* standin_;
};
SuggestionStandIn* AiCommandStreams::standin_ = nullptr;

Json rec(const char* json) { return Json::parse(json); }

// One script for all commands shows how differently they treat the same records: what they relay,
// to which event name and what they gather.
TEST_F(AiCommandStreams, OneScriptThroughAllSevenCommands) {
  // Two batches, each with a message_stop. The two "dropped" records follow the first stop in the
  // same batch and must leave no trace, while C and D arrive after the pause and are handled as
  // usual.
  const Json script = ok(steps({
      send({rec(R"({"type":"message_start"})"), rec(R"({"type":"markdown_delta","delta":{"type":"text","text":"A"}})"),
            rec(R"({"type":"content_block_delta","item_id":"i1","delta":{"text":"B"}})"),
            rec(R"({"type":"function_call_start","function_id":"f1","function_name":"read_file"})"),
            rec(R"({"type":"function_call","function_id":"f1","function_name":"read_file","function_arguments":"{}"})"),
            rec(R"({"type":"message_stop"})"), rec(R"({"type":"markdown_delta","delta":{"text":"dropped"}})"),
            rec(R"({"type":"content_block_delta","item_id":"i1","delta":{"text":"dropped"}})")}),
      pause(),
      send({rec(R"({"type":"markdown_delta","delta":{"text":"C"}})"),
            rec(R"({"type":"content_block_delta","delta":{"text":"D"}})"), rec(R"({"type":"message_stop"})")}),
  }));
  const std::string start = R"({"event_type":"start","delta":null})";
  const std::string end = R"({"event_type":"end","delta":null})";
  // The indicator's start comes first because the command sends it before any chunk arrives; the
  // start on "ch:1" is the answer to message_start.
  const std::vector<Emit> text = {
      {kIndicator, start},
      {"ch:1", start},
      {"ch:1", R"({"event_type":"update","delta":"A"})"},
      {kIndicator, R"({"event_type":"update","delta":"B"})"},
      {"ch:1", end},
      {kIndicator, end},
      {"ch:1", R"({"event_type":"update","delta":"C"})"},
      {kIndicator, R"({"event_type":"update","delta":"D"})"},
      {"ch:1", end},
      {kIndicator, end},
  };
  // rewrite_node sends its whole text so far with each end, so the two stops give "A" and then
  // "AC". For ask_agent, D brings no item id and therefore no event.
  const std::map<std::string, std::vector<Emit>> expected = {
      {"replace_content", text},
      {"replace_selected_content", text},
      {"insert_content", text},
      {"insert_content_bombs", text},
      {"rewrite_node",
       {{"ch:1", start},
        {"ch:1", R"({"event_type":"end","delta":"A"})"},
        {"ch:1", R"({"event_type":"end","delta":"AC"})"}}},
      {"revise_content",
       {{kIndicator, start},
        {kIndicator, R"({"event_type":"update","delta":"B"})"},
        {"ch:1", R"({"event_type":"add","function_id":"f1","function_name":"read_file","function_arguments":"{}"})"},
        {"ch:1", end},
        {kIndicator, end},
        {kIndicator, R"({"event_type":"update","delta":"D"})"},
        {"ch:1", end},
        {kIndicator, end}}},
      {"ask_agent",
       {{"ch:1", R"({"event_type":"update","delta":"B","item_id":"i1"})"},
        {"ch:1",
         R"({"event_type":"function_call_start","function_id":"f1","function_name":"read_file","function_arguments":""})"},
        {"ch:1",
         R"({"event_type":"function_call_done","function_id":"f1","function_name":"read_file","function_arguments":"{}"})"},
        {"ch:1", R"({"event_type":"stop"})"},
        {"ch:1", R"({"event_type":"stop"})"}}},
  };
  // Text gathered by the end of the run where it differs by command; revise_content is listed with
  // the same "BD" that a missing entry stands for. ask_agent has just "B", because D has no item
  // id.
  const std::map<std::string, std::string> accumulated = {
      {"rewrite_node", "AC"}, {"ask_agent", "B"}, {"revise_content", "BD"}};
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    standin_->reset();
    standin_->set_script(script);
    LogCapture logs;
    FakeApp app;
    Json args = valid_args(c.tools);
    args["nodeId"] = "n-1";  // read by no command
    // The wrong kind on purpose: a command that takes no tool list must not even decode this key,
    // so the call still succeeds.
    if (!c.tools) args["tools"] = "ignored";
    ::testing::internal::CaptureStdout();
    Answer a = call(c, args, app);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(a.resolved) << a.rejection;
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(app.emits(), expected.at(c.name));

    Json requests = standin_->requests();
    ASSERT_EQ(requests.size(), 1u);
    Json body = Json::parse(requests[0]["body"].get<std::string>());
    // Both sides are parsed again as plain nlohmann::json, whose objects compare without regard to
    // the order of their keys.
    EXPECT_EQ(nlohmann::json::parse(body["tools"].dump()),
              c.tools ? nlohmann::json::parse(args["tools"].dump()) : nlohmann::json(nullptr));
    EXPECT_EQ(body["model"], "gpt-4.1-mini");

    auto service = logs.messages("zorvi_lib::services::content_suggestions_service");
    ASSERT_FALSE(service.empty());
    auto it = accumulated.find(c.name);
    // The last line of the service holds the gathered text, which is how a test can see it for
    // commands that never send it to the window.
    EXPECT_EQ(service.back(), "[ZorviStream] accumulated_content: " + (it != accumulated.end() ? it->second : "BD"));
    // Standard output also carries the log; the agent's line is the only one
    // that begins with "messages: ".
    std::vector<std::string> message_lines;
    // Splits the captured output into lines by hand so that a last line without a line feed is
    // looked at too: then nl is npos, the rest is taken and pos is set to the end.
    for (std::size_t pos = 0; pos < out.size();) {
      std::size_t nl = out.find('\n', pos);
      std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      if (line.rfind("messages: ", 0) == 0) message_lines.push_back(line);
      pos = nl == std::string::npos ? out.size() : nl + 1;
    }
    if (std::string_view(c.name) == "ask_agent") {
      // Exactly one such line, holding the messages as compact JSON with the keys in the order
      // they were given.
      EXPECT_EQ(message_lines, std::vector<std::string>{"messages: [{\"role\":\"user\",\"content\":\"Write.\"}]"});
    } else {
      EXPECT_TRUE(message_lines.empty());
    }
    // The access token must not reach the log or, below, standard output.
    for (auto& r : logs.records()) EXPECT_EQ(r.message.find(kToken), std::string::npos) << r.message;
    EXPECT_EQ(out.find(kToken), std::string::npos);
  }
}

// How a stream ends decides the answer.
TEST_F(AiCommandStreams, StreamOutcomes) {
  const Json start = rec(R"({"type":"message_start"})");
  const Json delta = rec(R"({"type":"markdown_delta","delta":{"text":"x"}})");
  const Json block = rec(R"({"type":"content_block_delta","delta":{"text":"y"}})");
  const Json stop = rec(R"({"type":"message_stop"})");
  struct Case {
    const char* name;
    const char* command;
    Json script;
    // Just the types are listed, one list for each event name, so the order between the two names
    // is not part of these cases.
    std::vector<std::string> channel;  // event types on "ch:1"
    std::vector<std::string> loading;  // event types on the loading indicator
    const char* rejection;             // nullptr: answered null
    // The beginnings of the expected log lines of the service, in order and complete in number.
    std::vector<std::string> service_logs;
  };
  const std::string acc = "[ZorviStream] accumulated_content: ";
  const std::string init = "Error initiating Zorvi message stream: ";
  // Used without an ending for connection errors, whose text depends on the transport, and with
  // one for the size limit, whose text is fixed.
  const std::string recv = "Error receiving chunk from Zorvi stream: ";
  const std::string begin = "Starting content suggestion stream...";
  // 4096 pieces of 16 KiB fill the 64 MiB a run may gather; the next one
  // passes it. The stand-in repeats the one record.
  const Json piece = {{"type", "markdown_delta"}, {"delta", {{"text", std::string(std::size_t{16} << 10, 'g')}}}};
  // The rule behind the table: once a message_stop has been handled the call answers null, even if
  // the connection is reset afterwards. Without one, a clean end, an empty body and a cut line all
  // fail like a broken connection. An error status fails before any chunk, with the status line as
  // the rejection.
  const std::vector<Case> cases = {
      {"a text past 64 MiB: the stream is read no further",
       "rewrite_node",
       ok(steps({send({start}), repeat(4097, {piece}), send({stop})})),
       {"start"},
       {},
       "Failed to read Zorvi stream",
       {begin, recv + "the gathered text would be larger than 67108864 bytes"}},
      {"429 for a text command",
       "replace_content",
       {{"status", 429}, {"body", "{\"error\":\"rate\"}"}},
       {},
       {"start"},
       "429 Too Many Requests",
       {begin, init + "429 Too Many Requests"}},
      {"429 for rewrite_node: no record at all",
       "rewrite_node",
       {{"status", 429}, {"body", "x"}},
       {},
       {},
       "429 Too Many Requests",
       {begin, init + "429 Too Many Requests"}},
      {"429 for ask_agent: no record at all",
       "ask_agent",
       {{"status", 429}, {"body", "x"}},
       {},
       {},
       "429 Too Many Requests",
       {begin, init + "429 Too Many Requests"}},
      {"a read error before message_stop fails the call",
       "insert_content",
       ok(steps({send({start, delta, block}), pause(), {{"close", true}}})),
       {"start", "update"},
       {"start", "update"},
       "Failed to read Zorvi stream",
       {begin, recv, acc + "y"}},
      {"a read error after message_stop answers null",
       "insert_content",
       ok(steps({send({start, delta, stop}), pause(), {{"reset", true}}})),
       {"start", "update", "end"},
       {"start", "end"},
       nullptr,
       {begin, recv, acc}},
      {"message_stop ends its batch, not the stream",
       "insert_content",
       ok(steps({send({start, stop, delta, block}), pause(), send({delta, block})})),
       {"start", "end", "update"},
       {"start", "end", "update"},
       nullptr,
       {begin, acc + "y"}},
      {"an empty body fails the call",
       "insert_content",
       ok(Json::array()),
       {},
       {"start"},
       "Failed to read Zorvi stream",
       {begin, acc}},
      {"a body that ends cleanly before message_stop fails the call",
       "insert_content",
       ok(steps({send({start, delta, block})})),
       {"start", "update"},
       {"start", "update"},
       "Failed to read Zorvi stream",
       {begin, acc + "y"}},
      {"a close-delimited body cut before message_stop fails the call",
       "insert_content",
       [&] {
         Json s = ok(steps({send({start, delta})}));
         // With this framing the closing of the connection is the sole mark of the body's end, so
         // a cut body looks just like a finished one. The missing message_stop is what makes this
         // a failure.
         s["framing"] = "close";
         return s;
       }(),
       {"start", "update"},
       {"start"},
       "Failed to read Zorvi stream",
       {begin, acc}},
      {"a close-delimited body with message_stop answers null",
       "insert_content",
       [&] {
         Json s = ok(steps({send({start, delta, stop})}));
         // The same framing as in the case before, but with the stop, which turns the same kind of
         // ending into a success.
         s["framing"] = "close";
         return s;
       }(),
       {"start", "update", "end"},
       {"start", "end"},
       nullptr,
       {begin, acc}},
      {"a last line without a line feed is never handled",
       "insert_content",
       ok(steps({send({start}), {{"send", "data: {\"type\":\"message_stop\"}"}}})),
       {"start"},
       {"start"},
       "Failed to read Zorvi stream",
       {begin, acc}},
      {"a line split over pieces is handled once",
       "insert_content",
       ok(steps({{{"send", "data: {\"type\":\"markdown_"}},
                 pause(),
                 {{"send", "delta\",\"delta\":{\"text\":\"z\"}}\r"}},
                 pause(),
                 {{"send", "\n\n"}},
                 send({stop})})),
       {"update", "end"},
       {"start", "end"},
       nullptr,
       {begin, acc}},
      {"an unreadable line costs only itself",
       "insert_content",
       ok(steps({{{"send", "data: nope\n"}}, send({delta, stop})})),
       {"update", "end"},
       {"start", "end"},
       nullptr,
       {begin, acc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin_->reset();
    standin_->set_script(c.script);
    LogCapture logs;
    FakeApp app;
    const Command& cmd = command(c.command);
    ::testing::internal::CaptureStdout();
    Answer a = call(cmd, valid_args(cmd.tools), app);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (c.rejection) {
      EXPECT_FALSE(a.resolved);
      EXPECT_EQ(a.rejection, c.rejection);
    } else {
      EXPECT_TRUE(a.resolved) << a.rejection;
    }
    auto types = [&](const std::string& event) {
      std::vector<std::string> out_types;
      for (auto& e : app.emits_on(event)) out_types.push_back(Json::parse(e.payload)["event_type"]);
      return out_types;
    };
    EXPECT_EQ(types("ch:1"), c.channel);
    EXPECT_EQ(types(kIndicator), c.loading);
    auto service = logs.messages("zorvi_lib::services::content_suggestions_service");
    // Fatal on purpose: the loop below uses one index for both lists, so they must have the same
    // length.
    ASSERT_EQ(service.size(), c.service_logs.size()) << ::testing::PrintToString(service);
    for (std::size_t i = 0; i < service.size(); ++i)
      EXPECT_EQ(service[i].substr(0, c.service_logs[i].size()), c.service_logs[i]);
    if (c.rejection && std::string_view(c.rejection) == "429 Too Many Requests") {
      // Compared whole, unlike the prefixes above, so nothing of the response body may follow the
      // status in the log.
      EXPECT_EQ(service.back(), init + "429 Too Many Requests");
    }
    for (auto& r : logs.records()) EXPECT_EQ(r.message.find(kToken), std::string::npos) << r.message;
    EXPECT_EQ(out.find(kToken), std::string::npos);
  }
}

// The agent's "messages: " line goes through the log's standard output and its
// lock: while other threads log long records, every line on standard output is
// either one whole record or the whole messages line.
TEST_F(AiCommandStreams, TheAgentsMessagesLineSharesTheLogsOutputAndLock) {
  // The shortest script that lets the call succeed, so the runs spend their time on output and not
  // on the stream.
  standin_->set_script(ok(steps({send({rec(R"({"type":"message_stop"})")})})));
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
  // characters.
  char path[] = "/tmp/zorvi-agent-stdout-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  LogCapture logs;
  // From here on log records and the messages line go to the file, which can be read back
  // afterwards as one sequence of bytes.
  zlog::set_stdout_output(fd);
  const std::string payload(20000, 'p');  // longer than one pipe or stdio buffer
  std::atomic<bool> done{false};
  std::vector<std::thread> loggers;
  // Three threads log without a break until done is set, so that the agent's line has to compete
  // for the output in each run.
  for (int t = 0; t < 3; ++t)
    loggers.emplace_back([&] {
      while (!done) ZLOG_INFO("zorvi_lib", "record " + payload);
    });
  FakeApp app;
  Json args = valid_args(true);
  // Makes the messages line over 30000 bytes long, so a write that did not hold the lock
  // throughout would be likely to be split by a record.
  args["messages"] = Json::parse(R"([{"role":"user","content":")" + std::string(30000, 'm') + R"("}])");
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) {
    Answer a = call(command("ask_agent"), args, app);
    EXPECT_TRUE(a.resolved) << a.rejection;
  }
  done = true;
  for (auto& t : loggers) t.join();
  // Set back after the loggers have been joined and before the file is closed, so no record is
  // sent to a closed descriptor.
  zlog::set_stdout_output(STDOUT_FILENO);

  const std::string out = zorvi::testing::read_file(path);
  ::close(fd);
  ::unlink(path);
  const std::string messages_line = "messages: " + shell::to_json_text(args["messages"]);
  int message_lines = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    std::size_t nl = out.find('\n', pos);
    // Has to be fatal: with npos, nl + 1 wraps round to 0 and the loop would start again from the
    // top.
    ASSERT_NE(nl, std::string::npos) << "a line without its end";
    std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.rfind("messages: ", 0) == 0) {
      EXPECT_TRUE(line == messages_line) << "torn messages line of " << line.size() << " bytes";
      ++message_lines;
    } else if (line.find("][zorvi_lib][INFO] record ") != std::string::npos) {
      // "] record " is nine characters long, so the rest of the line must be exactly the payload.
      // A foreign piece inside it or a missing end shows up here.
      EXPECT_EQ(line.substr(line.find("] record ") + 9), payload) << "torn record";
    } else {
      // Other log records may be mixed in; they are recognised by the bracket that opens them.
      EXPECT_EQ(line.front(), '[') << "a line that is neither: " << line.substr(0, 80);
    }
  }
  // One line for each run, so a messages line that was lost or printed twice is noticed even if
  // each line is whole.
  EXPECT_EQ(message_lines, kRuns);
}

TEST_F(AiCommandStreams, BodyHeldOpenAfterStopAnswersAtTheClose) {
  standin_->set_script(ok(steps({send({rec(R"({"type":"message_stop"})")}), {{"hold", true}}})));
  FakeApp app;
  auto responder = std::make_shared<RecordingResponder>();
  // The entry gets its own thread, so the test can watch the events and release the stream even if
  // the entry does not return before the body ends.
  std::thread runner([&] {
    command("insert_content").entry(zorvi::testing::make_call("insert_content", valid_args(false), app, responder));
  });
  // "end" arrives while the call is still pending.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       app.emits_on("ch:1").empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(app.emits_on("ch:1").size(), 1u);
  // The stop has been handled by now, yet no answer may come within 300 ms, since the body is
  // still open.
  EXPECT_FALSE(responder->wait(std::chrono::milliseconds(300)));
  standin_->release();
  auto answer = responder->wait();
  // Joined before the fatal check below: leaving the test with a thread that is still joinable
  // would end the program.
  runner.join();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
}

// Runs two different commands at once and checks that neither takes events or text from the other.
TEST_F(AiCommandStreams, TwoConcurrentStreams) {
  auto script = [](const char* text) {
    Json piece = rec(R"({"type":"markdown_delta","delta":{"text":""}})");
    // The text is put in after parsing, so it needs no escaping inside the JSON literal.
    piece["delta"]["text"] = text;
    // The two pauses stretch each stream to about 160 ms, which gives the second call time to
    // start while the first is still running.
    return ok(steps({send({rec(R"({"type":"message_start"})")}), pause(80), send({piece}), pause(80),
                     send({rec(R"({"type":"message_stop"})")})}));
  };
  // The script is chosen by the model in the request, so it does not matter which of the two
  // requests arrives first.
  standin_->set_scripts({{"byModel", {{"model-a", script("a")}, {"model-b", script("b")}}}});
  FakeApp app;
  auto ra = std::make_shared<RecordingResponder>();
  auto rb = std::make_shared<RecordingResponder>();
  Json args_a = valid_args(false), args_b = valid_args(false);
  args_a["model"] = "model-a";
  args_a["listeningEventName"] = "ch:a";
  args_b["model"] = "model-b";
  args_b["listeningEventName"] = "ch:b";
  // Through the command table, as the shell starts them.
  shell::Capability cap = zorvi::main_capability();
  shell::Router router(cap, app);
  router.add_commands(zorvi::commands::command_table());
  router.route(zorvi::testing::make_call("insert_content", args_a, app, ra));
  router.route(zorvi::testing::make_call("rewrite_node", args_b, app, rb));
  // Waiting for one after the other is enough, since both calls are already under way.
  auto a = ra->wait(), b = rb->wait();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->resolved && b->resolved);
  EXPECT_EQ(app.emits_on("ch:a"), (std::vector<Emit>{{"ch:a", R"({"event_type":"start","delta":null})"},
                                                     {"ch:a", R"({"event_type":"update","delta":"a"})"},
                                                     {"ch:a", R"({"event_type":"end","delta":null})"}}));
  EXPECT_EQ(app.emits_on("ch:b"), (std::vector<Emit>{{"ch:b", R"({"event_type":"start","delta":null})"},
                                                     {"ch:b", R"({"event_type":"end","delta":"b"})"}}));
  // The two runs overlapped: the second request arrived before the first stream ended.
  Json requests = standin_->requests();
  EXPECT_EQ(requests.size(), 2u);
  auto all = app.emits();
  // Positions in the combined event list. 0 also stands for "no end seen yet", which works because
  // an end cannot be the first event: a start comes before it.
  std::size_t first_end = 0, last_start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Skips the indicator events, which insert_content sends as well and which would blur the
    // order of the two channels.
    if (all[i].event == "ch:a" || all[i].event == "ch:b") {
      std::string type = Json::parse(all[i].payload)["event_type"];
      if (type == "start") last_start = i;
      if (type == "end" && first_end == 0) first_end = i;
    }
  }
  // If the calls ran one after the other, the second start would come after the first end and this
  // would fail.
  EXPECT_LT(last_start, first_end);
}

}  // namespace
