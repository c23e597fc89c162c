/*
 * Runs one table of JSON records through two readers and holds them to the same answer.
 * `decode_known_chunk` may decline a record, while `decode_chunk` gives the reference result and
 * error text. After a first pass on an empty record, each value is read again into records already
 * filled from every value in the table, itself included, so a field left over from before shows up
 * as a difference.
 */
#include "src/api/chunk_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zorvi::api::ServerSentEventChunk;

// Two characters of three UTF-8 bytes each, spelled as escapes so the source encoding does not
// matter.
const std::string kKo = "\xEC\x95\x88\xEB\x85\x95";  // "안녕"

// The in-place reader of the records the service writes and the full reader
// give the same record wherever the first one accepts a value; what it leaves
// to the full reader is listed as such. Every value is also read into a record
// that held each other value before, so nothing of an earlier record stays.
TEST(ChunkReader, InPlaceReaderAgreesWithTheFullReader) {
  struct Value {
    std::string json;
    // False does not mean the JSON is invalid, only that `decode_known_chunk` must decline it;
    // whether the full reader accepts it is not recorded here.
    bool in_place;  // read by the in-place reader
  };
  const std::vector<Value> values = {
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"word 1 "}})", true},
      {R"({"type":"content_block_delta","item_id":"msg_1","delta":{"type":"text","text":"step"}})", true},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":""}}  )"
       "\r",
       true},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"q\"\\\n\t\u00e9\ud83d\ude00\/ end"}})", true},
      {"{\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"" + kKo + " " + kKo + kKo + "\"}}", true},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"a long text that runs past sixteen bytes \"twice\" and ends"}})",
       true},
      {R"({"type":"message_start"})", true},
      {R"({"type":"message_stop","delta":null})", true},
      {R"({"type":"function_call","function_id":"c1","function_name":"read_file","function_arguments":"{\"path\":\"a.md\"}"})",
       true},
      {R"({"function_arguments":"","function_name":"ls","type":"function_call_start","function_id":null})", true},
      {R"({"delta":{"text":"x","type":"t"},"item_id":"i","type":"content_block_delta"})", true},
      {R"({"type":"a","delta":{}})", true},
      {R"({"type":"a","delta":{"text":"only text"}})", true},
      {R"({"type":"markdown_delta","item_id":"i","delta":{"type":"text","text":"x"}})", true},
      // Left to the full reader (some of which it refuses):
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"x"},"extra":1})", false},
      {R"( {"type":"markdown_delta","delta":{"type":"text","text":"x"}})", false},
      {R"({"type": "a"})", false},
      {R"({"type":"a","type":"b"})", false},
      {R"({"type":"content_block_delta","item_id":"a","item_id":"b","delta":{"type":"text","text":"x"}})", false},
      {R"({"type":"a","delta":{"type":"t","type":"u"}})", false},
      {R"({"type":null})", false},
      {R"({"type":"a","item_id":5})", false},
      {R"({"type":"a","delta":"x"})", false},
      {R"({"delta":{"text":"x"}})", false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"x"}} x)", false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"x"})", false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"a)"
       "\x01"
       R"("}})",
       false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"\x"}})", false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"\ud83d"}})", false},
      {R"({"type":"markdown_delta","delta":{"type":"text","text":"\u12"}})", false},
      {R"({"ty\u0070e":"a"})", false},
      {R"(["markdown_delta",{"type":"text","text":"x"}])", false},
      {"", false},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.json);
    std::string error;
    // Both the record and the error text are kept, as the reference for the rereads below.
    const std::optional<ServerSentEventChunk> full = zorvi::api::decode_chunk(v.json, error);
    ServerSentEventChunk fresh;
    const bool accepted = zorvi::api::decode_known_chunk(v.json, fresh);
    EXPECT_EQ(accepted, v.in_place);
    if (accepted) {
      // Asserted rather than expected, because the next line dereferences `full`.
      ASSERT_TRUE(full) << error;
      EXPECT_EQ(fresh, *full);
    }
    for (const Value& before : values) {
      SCOPED_TRACE("after " + before.json);
      ServerSentEventChunk slot;
      std::string ignored;
      // Whichever reader takes the earlier value fills the slot. Where both refuse, the slot keeps
      // whatever they left in it, which is a valid starting state for this check too.
      if (!zorvi::api::decode_known_chunk(before.json, slot)) zorvi::api::decode_chunk_into(before.json, slot, ignored);
      // Works on a copy so that both readers below start from the same earlier state.
      ServerSentEventChunk reused = slot;
      if (zorvi::api::decode_known_chunk(v.json, reused)) {
        // If the full reader had refused the value, this compares with an empty record instead of
        // dereferencing an empty optional.
        EXPECT_EQ(reused, full.value_or(ServerSentEventChunk{}));
      }
      // Set back first, since the in-place attempt may have changed the record.
      reused = slot;
      std::string reused_error;
      const bool ok = zorvi::api::decode_chunk_into(v.json, reused, reused_error);
      EXPECT_EQ(ok, full.has_value());
      if (ok && full) {
        EXPECT_EQ(reused, *full);
      } else {
        // A refusal must also be worded the same, so the earlier content of the record cannot leak
        // into the message.
        EXPECT_EQ(reused_error, error);
      }
    }
  }
}

}  // namespace
