#include "src/api/chunk_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/api/server_sent_event.h"
#include "tests/native/src/api/chunk_json.h"
#include "tests/native/support/log_capture.h"

namespace {

using zorvi::api::ServerSentEventChunk;
using zorvi::api::ServerSentEventParser;
using zorvi::testing::chunks_text;
using zorvi::testing::LogCapture;

constexpr std::string_view kTarget = "zorvi_lib::api::server_sent_event";

// Nesting is read up to 128 levels (the record itself is the first, so a
// skipped member may nest 127 deep); deeper values fail with a message,
// however deep they go, and the line after them is read as usual. A value beyond the size bound fails without being
// read.
TEST(ChunkReader, NestingAndSizeAreBounded) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  struct Bound {
    const char* name;
    std::string value;
    std::string error;  // empty: the record reads
  };
  const std::vector<Bound> bounds = {
      {"127 levels inside the record", "{\"type\":\"a\",\"x\":" + nested(127, '[', ']') + "}", ""},
      {"128 levels inside the record", "{\"type\":\"a\",\"x\":" + nested(128, '[', ']') + "}",
       "recursion limit exceeded at line 1 column 144"},
      {"objects count as arrays do",
       "{\"type\":\"a\",\"x\":" +
           [] {
             std::string v;
             for (int i = 0; i < 200; ++i) v += "{\"k\":";
             return v + "0" + std::string(200, '}');
           }() +
           "}",
       "recursion limit exceeded at line 1 column 652"},
      {"100,000 levels", "{\"a\":" + nested(100'000, '[', ']') + ",\"type\":\"b\"}",
       "recursion limit exceeded at line 1 column 133"},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    std::string error;
    auto chunk = zorvi::api::decode_chunk(b.value, error);
    EXPECT_EQ(chunk.has_value(), b.error.empty());
    EXPECT_EQ(error, b.error);
  }

  LogCapture logs;
  ServerSentEventParser parser;
  auto got = parser.parse_server_sent_events("data: {\"type\":\"a\",\"x\":" + nested(100'000, '[', ']') +
                                             "}\ndata: {\"type\":\"after\"}\n");
  EXPECT_EQ(chunks_text(got), R"([{"type":"after"}])");
  auto messages = logs.messages(kTarget);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("recursion limit exceeded"), std::string::npos);

  std::string huge = "{\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"" +
                     std::string(zorvi::api::kMaxChunkBytes, 'x') + "\"}}";
  std::string error;
  EXPECT_FALSE(zorvi::api::decode_chunk(huge, error));
  EXPECT_EQ(error, "value longer than 16777216 bytes at line 1 column 0");
  ServerSentEventChunk slot;
  EXPECT_FALSE(zorvi::api::decode_known_chunk(huge, slot));
}

}  // namespace
