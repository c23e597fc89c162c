#include "src/services/content_suggestions_service.h"

#include <gtest/gtest.h>

#include "tests/native/support/log_capture.h"
#include "tests/native/support/standin.h"

namespace {

using shell::Json;
using zorvi::services::stream_content_suggestions;
using zorvi::services::StreamOptions;
using zorvi::testing::LogCapture;
using zorvi::testing::SuggestionStandIn;

TEST(ContentSuggestionsService, AClientThatCannotBeMadeFailsWithItsCause) {
  LogCapture logs;
  StreamOptions options;
  options.make_client = []() -> zorvi::api::ZorviClient { throw shell::Error("TLS provider unavailable"); };
  bool handled = false;
  try {
    stream_content_suggestions(
        Json::array(), std::nullopt, "m", "t", [&](zorvi::api::ServerSentEventChunk, std::string&) { handled = true; },
        options);
    ADD_FAILURE() << "no error";
  } catch (const shell::Error& e) {
    EXPECT_STREQ(e.what(), "Failed to create ZorviClient");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_STREQ(e.cause()->what(), "TLS provider unavailable");
  }
  EXPECT_FALSE(handled);
  EXPECT_TRUE(logs.records().empty());
}

// The records of one successful run, across the three modules, in order.
TEST(ContentSuggestionsService, LogRecordsOfARunInOrder) {
  SuggestionStandIn standin;
  standin.set_script({{"status", 200},
                      {"steps", Json::array({{{"send",
                                               "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":"
                                               "\"a\"}}\ndata: oops\n"}},
                                             {{"delay", 40}},
                                             {{"send",
                                               "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":"
                                               "\"b\"}}\ndata: {\"type\":\"message_stop\"}\n"}}})}});
  LogCapture logs;
  StreamOptions options;
  options.make_client = [&] { return zorvi::api::ZorviClient(standin.url()); };
  std::vector<std::string> types;
  stream_content_suggestions(
      Json::array(), Json::array(), "m", "t",
      [&](zorvi::api::ServerSentEventChunk chunk, std::string& acc) {
        types.push_back(chunk.type);
        acc += chunk.delta ? chunk.delta->text : "";
      },
      options);
  EXPECT_EQ(types, (std::vector<std::string>{"content_block_delta", "content_block_delta", "message_stop"}));
  // Each record: its target and the beginning of its message.
  const std::string client = "zorvi_lib::api::zorvi_client",
                    service = "zorvi_lib::services::content_suggestions_service",
                    parser = "zorvi_lib::api::server_sent_event";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {client, "[ZorviClient::new] Base URL: " + standin.url()},
      {service, "Starting content suggestion stream..."},
      {client,
       "[generate_message_stream] Request: ZorviMessageRequest { model: \"m\", messages: [], tools: Some([]) }"},
      {client, "[generate_message_stream] URL: " + standin.url() + "/api/v1/suggestions/server_sent_events/messages/m"},
      {parser, "server sent event parser error for line 'data: oops': expected value at line 1 column 1"},
      {service, "[ZorviStream] accumulated_content: ab"},
  };
  auto records = logs.records();
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].target, expected[i].first) << i;
    EXPECT_EQ(records[i].message, expected[i].second) << i;
  }
}

// An answer that streams more text than a run may hand on fails as a cut
// stream does, as soon as the cap is passed and without waiting for the rest
// (here the service would hold the body open for ever), whatever carries the
// text; the records up to the one that passes the cap are handed on, none after.
TEST(ContentSuggestionsService, AnAnswerPastTheStreamedTextCapFailsAndIsReadNoFurther) {
  SuggestionStandIn standin;
  const std::string piece(300, 'x');
  struct Case {
    const char* what;
    Json record;
  } cases[] = {
      {"markdown deltas", {{"type", "markdown_delta"}, {"delta", {{"type", "text"}, {"text", piece}}}}},
      {"function arguments",
       {{"type", "function_call"}, {"function_id", "f"}, {"function_name", "n"}, {"function_arguments", piece}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin.set_script(
        {{"status", 200},
         {"steps", Json::array({{{"records", Json::array({c.record, c.record, c.record, c.record, c.record})}},
                                {{"hold", true}}})}});
    LogCapture logs;
    StreamOptions options;
    options.make_client = [&] { return zorvi::api::ZorviClient(standin.url()); };
    options.max_streamed_bytes = 1000;
    std::size_t handed = 0;
    try {
      stream_content_suggestions(
          Json::array(), std::nullopt, "m", "t", [&](zorvi::api::ServerSentEventChunk, std::string&) { ++handed; },
          options);
      ADD_FAILURE() << "no error";
    } catch (const shell::Error& e) {
      EXPECT_STREQ(e.what(), "Failed to read Zorvi stream");
      ASSERT_NE(e.cause(), nullptr);
      EXPECT_STREQ(e.cause()->what(), "the streamed text is larger than 1000 bytes");
    }
    EXPECT_EQ(handed, 4u);  // the record that passed the cap is the last one handed on
    bool logged = false;
    for (const auto& r : logs.records())
      logged = logged || r.message ==
                             "Error receiving chunk from Zorvi stream: the streamed text is larger than "
                             "1000 bytes";
    EXPECT_TRUE(logged);
  }
}

}  // namespace
