/*
 * Runs decoded server-sent chunks through four stream handlers and checks the window events they
 * emit and the text they gather. A handler is built with make from a fresh FakeApp and an event
 * name, chunk turns JSON into its argument, and one string passed by reference carries the
 * gathered text from call to call. The table test compares complete event lists, so order counts
 * across both event names. Two further tests cover a listening name that is refused and the size
 * limit on gathered text.
 */
#include "src/commands/chunk_handlers.h"

#include <gtest/gtest.h>

#include "shell/core/error.h"
#include "tests/native/support/fakes.h"

namespace {

using namespace zorvi::commands;
using zorvi::testing::Emit;
using zorvi::testing::FakeApp;

// Case tables hold this value instead of a ready handler, because a handler is bound to one app
// and event name and so has to be built for each case.
enum class H { Text, Rewrite, Revise, Agent };

zorvi::services::OnChunk make(H h, HandlerContext c) {
  switch (h) {
    case H::Text: return text_suggestion_handler(std::move(c));
    case H::Rewrite: return rewrite_node_handler(std::move(c));
    case H::Revise: return revise_content_handler(std::move(c));
    case H::Agent: return ask_agent_handler(std::move(c));
  }
  // Every enumerator returns inside the switch; this line covers the path after it, which the
  // return type still requires.
  return {};
}

// JSON that does not decode is reported with the decoder's own message as a non-fatal failure. An
// empty chunk is then returned, so the case runs on instead of reading a value that is not there.
zorvi::api::ServerSentEventChunk chunk(const std::string& json) {
  std::string error;
  auto c = zorvi::api::decode_chunk(json, error);
  EXPECT_TRUE(c) << json << ": " << error;
  return c.value_or(zorvi::api::ServerSentEventChunk{});
}

// Event name of the loading indicator. It is fixed, while the other name in the expected events,
// "ch", comes from the HandlerContext.
const std::string L = "loading-indicator-events";

// One run of one handler: the chunks go in from first to last, and emits is the full list of
// events expected from the whole run, not one per chunk.
struct ChunkCase {
  const char* name;
  H handler;
  std::vector<std::string> chunks;
  std::vector<Emit> emits;
  std::string accumulated;
};

// Chunks that must stay silent stand among those that emit, so emits is often shorter than chunks.
// In the first case five chunks give two events: the markdown delta {} sends empty text to "ch",
// the block delta holding just a type sends empty text to the indicator, and the three with a
// missing or null delta send nothing.
std::vector<ChunkCase> chunk_cases() {
  return {
      {"text: a delta kind without a delta emits nothing; one without text emits the empty text",
       H::Text,
       {R"({"type":"markdown_delta"})", R"({"type":"markdown_delta","delta":null})",
        R"({"type":"markdown_delta","delta":{}})", R"({"type":"content_block_delta"})",
        R"({"type":"content_block_delta","delta":{"type":"x"}})"},
       {{"ch", R"({"event_type":"update","delta":""})"}, {L, R"({"event_type":"update","delta":""})"}},
       ""},
      {"text: types match whole and case-sensitively; other commands' chunks are ignored",
       H::Text,
       {R"({"type":"Message_Start"})", R"({"type":"message_stop "})", R"({"type":"MESSAGE_STOP"})",
        R"({"type":"function_call","function_id":"f","function_name":"n","function_arguments":"{}"})",
        R"({"type":"function_call_start","function_id":"f","function_name":"n"})"},
       {},
       ""},
      {"text: pieces kept exactly, gathered only from content blocks",
       H::Text,
       {R"({"type":"message_start"})", R"({"type":"message_start"})",
        R"({"type":"markdown_delta","delta":{"text":"  line\n"}})",
        R"({"type":"content_block_delta","delta":{"text":"a"}})",
        R"({"type":"content_block_delta","delta":{"text":"b "}})"},
       {{"ch", R"({"event_type":"start","delta":null})"},
        {"ch", R"({"event_type":"start","delta":null})"},
        {"ch", R"({"event_type":"update","delta":"  line\n"})"},
        {L, R"({"event_type":"update","delta":"a"})"},
        {L, R"({"event_type":"update","delta":"b "})"}},
       "ab "},
      {"rewrite: gathers markdown only; end carries the whole text, empty rather than null",
       H::Rewrite,
       {R"({"type":"message_stop"})", R"({"type":"markdown_delta","delta":{"text":"The "}})",
        R"({"type":"markdown_delta"})", R"({"type":"content_block_delta","delta":{"text":"x"}})",
        R"({"type":"markdown_delta","delta":{"text":"end."}})", R"({"type":"message_stop"})"},
       {{"ch", R"({"event_type":"end","delta":""})"}, {"ch", R"({"event_type":"end","delta":"The end."})"}},
       "The end."},
      {"revise: a call needs all three fields; empty arguments count; duplicates are relayed",
       H::Revise,
       {R"({"type":"function_call","function_id":"f","function_name":"replace_text"})",
        R"({"type":"function_call","function_id":"f","function_name":"replace_text","function_arguments":null})",
        R"({"type":"function_call","function_id":"f","function_name":"replace_text","function_arguments":""})",
        R"({"type":"function_call","function_id":"f","function_name":"replace_text","function_arguments":"{}"})",
        R"({"type":"markdown_delta","delta":{"text":"m"}})", R"({"type":"content_block_delta"})",
        R"({"type":"content_block_delta","delta":{}})", R"({"type":"message_start"})", R"({"type":"message_stop"})"},
       {{"ch", R"({"event_type":"add","function_id":"f","function_name":"replace_text","function_arguments":""})"},
        {"ch", R"({"event_type":"add","function_id":"f","function_name":"replace_text","function_arguments":"{}"})"},
        {L, R"({"event_type":"update","delta":""})"},
        {"ch", R"({"event_type":"end","delta":null})"},
        {L, R"({"event_type":"end","delta":null})"}},
       ""},
      {"agent: text needs an item id; calls need their fields; stop closes",
       H::Agent,
       {R"({"type":"content_block_delta","delta":{"text":"x"}})", R"({"type":"content_block_delta","item_id":"i"})",
        R"({"type":"content_block_delta","item_id":"i","delta":{}})",
        R"({"type":"content_block_delta","item_id":"i","delta":{"text":"hi"}})",
        R"({"type":"function_call_start","function_id":"f"})",
        R"({"type":"function_call_start","function_id":"f","function_name":"list_files","function_arguments":"ignored"})",
        R"({"type":"function_call","function_id":"f","function_name":"list_files"})",
        R"({"type":"function_call","function_id":"f","function_name":"list_files","function_arguments":"{not json"})",
        R"({"type":"message_start"})", R"({"type":"markdown_delta","delta":{"text":"m"}})",
        R"({"type":"message_stop"})"},
       {{"ch", R"({"event_type":"update","delta":"","item_id":"i"})"},
        {"ch", R"({"event_type":"update","delta":"hi","item_id":"i"})"},
        {"ch",
         R"({"event_type":"function_call_start","function_id":"f","function_name":"list_files","function_arguments":""})"},
        {"ch",
         R"({"event_type":"function_call_done","function_id":"f","function_name":"list_files","function_arguments":"{not json"})"},
        {"ch", R"({"event_type":"stop"})"}},
       "hi"},
  };
}

TEST(ChunkHandlers, TableOfChunks) {
  for (const ChunkCase& c : chunk_cases()) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    // The handler is built after the app whose address it receives, so it is also destroyed before
    // it.
    auto on_chunk = make(c.handler, HandlerContext{{&app, app.get_window("main")}, "ch"});
    std::string accumulated;
    // The same string goes into each call. A handler that replaced it instead of appending would
    // leave "b " rather than "ab " in the third case.
    for (const auto& json : c.chunks) on_chunk(chunk(json), accumulated);
    EXPECT_EQ(app.emits(), c.emits);
    EXPECT_EQ(accumulated, c.accumulated);
  }
}

// A listening name the shell refuses loses those records only.
TEST(ChunkHandlers, RefusedListeningNameKeepsTheLoadingIndicator) {
  FakeApp app;
  auto on_chunk = text_suggestion_handler(HandlerContext{{&app, app.get_window("main")}, "bad name"});
  std::string accumulated;
  for (const char* json : {R"({"type":"message_start"})", R"({"type":"markdown_delta","delta":{"text":"a"}})",
                           R"({"type":"content_block_delta","delta":{"text":"b"}})", R"({"type":"message_stop"})"})
    on_chunk(chunk(json), accumulated);
  // The start and the markdown text go to the refused name alone and vanish. The stop goes to both
  // names, so its indicator half remains, after the block text "b". The refusal must not throw
  // either, or the later chunks would never be handled.
  EXPECT_EQ(app.emits(), (std::vector<Emit>{{L, R"({"event_type":"update","delta":"b"})"},
                                            {L, R"({"event_type":"end","delta":null})"}}));
}

// The text a run gathers stops at 64 MiB: the chunk that would pass it fails
// the run, is not gathered and emits nothing.
TEST(ChunkHandlers, GatheredTextIsCappedAt64MiB) {
  // 64 << 20 is 67108864 bytes.
  constexpr std::size_t kCap = std::size_t{64} << 20;
  // Handlers gather from different chunk types, so each case brings the type its handler adds to
  // the text: markdown for Rewrite, content blocks for Text and Revise, and content blocks with an
  // item id for Agent.
  struct CapCase {
    H handler;
    const char* chunk_of_two_bytes;
    const char* chunk_of_one_byte;
  };
  const CapCase cases[] = {
      {H::Text, R"({"type":"content_block_delta","delta":{"text":"ab"}})",
       R"({"type":"content_block_delta","delta":{"text":"a"}})"},
      {H::Rewrite, R"({"type":"markdown_delta","delta":{"text":"ab"}})",
       R"({"type":"markdown_delta","delta":{"text":"a"}})"},
      {H::Revise, R"({"type":"content_block_delta","delta":{"text":"ab"}})",
       R"({"type":"content_block_delta","delta":{"text":"a"}})"},
      {H::Agent, R"({"type":"content_block_delta","item_id":"i","delta":{"text":"ab"}})",
       R"({"type":"content_block_delta","item_id":"i","delta":{"text":"a"}})"},
  };
  std::string accumulated;
  for (const CapCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.handler));
    FakeApp app;
    auto on_chunk = make(c.handler, HandlerContext{{&app, app.get_window("main")}, "ch"});
    // One byte of room is left: two more bytes would make kCap + 1 and must be refused, one more
    // makes exactly kCap and must be taken. assign also wipes what the previous case left in the
    // shared string.
    accumulated.assign(kCap - 1, 'x');
    try {
      on_chunk(chunk(c.chunk_of_two_bytes), accumulated);
      // Reached when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "gathered past the cap";
    } catch (const shell::Error& e) {
      EXPECT_STREQ(e.what(), "Failed to read Zorvi stream");
    }
    // The refused chunk is dropped whole: its first byte would have fitted, but must not be added.
    EXPECT_EQ(accumulated.size(), kCap - 1);
    EXPECT_TRUE(app.emits().empty());
    // Up to the cap itself is gathered.
    on_chunk(chunk(c.chunk_of_one_byte), accumulated);
    // The same handler is used again after it threw, so a refusal must leave it able to take a
    // chunk that fits.
    EXPECT_EQ(accumulated.size(), kCap);
    // The filling is 'x', so an 'a' at the end proves that the new byte was appended.
    EXPECT_EQ(accumulated.back(), 'a');
  }
}

}  // namespace
