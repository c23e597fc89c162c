/*
 * Feeds byte streams to the parser in chosen pieces and checks the records it returns, the errors
 * it logs and the moment each record appears. Every test collects records by copying them after
 * each call, then compares them as one compact JSON text, while a log capture alive during the
 * parsing collects the messages in order. The parser keeps an unfinished line between calls, so
 * one parser object must see the pieces of one stream in order. Two ways of calling are covered: a
 * list returned per piece, and a caller's list that each call refills. The tests build up from a
 * fixed table to arbitrary splits, two streams sharing one list, and a line over the length bound.
 */
#include "src/api/server_sent_event.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/native/src/api/chunk_json.h"
#include "tests/native/support/log_capture.h"

namespace {

using zorvi::api::ServerSentEventBatch;
using zorvi::api::ServerSentEventChunk;
using zorvi::api::ServerSentEventParser;
using zorvi::testing::chunks_text;
using zorvi::testing::LogCapture;

// Log messages are filtered by this target, so the expected texts hold only while the parser logs
// under exactly this name.
constexpr std::string_view kTarget = "zorvi_lib::api::server_sent_event";
const std::string kPrefix = "server sent event parser error for line '";

// One stream and what must come of it. The pieces are fed one call at a time to a single parser,
// so where one piece ends and the next begins is part of the case.
struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::string records;                      // compact JSON array of all records
  std::vector<std::string> logs;            // Error records of the parser, in order
  // An empty list means the counts are not checked. The default lets a case leave it out; a case
  // that gives it needs one number for each piece, with 0 for a piece that completes no line.
  std::vector<std::size_t> per_piece = {};  // records returned by each piece, when it matters
};

// Builds the full message expected for a failed line. The line is quoted as received without its
// line feed, but a carriage return before it stays: "data: \r\n" is quoted as "data: \r".
std::string bad(std::string line, std::string message) { return kPrefix + line + "': " + message; }

const std::string kKo = "\xEC\x95\x88\xEB\x85\x95";  // "안녕"

// Builds the table anew on each call. The records text also pins which members are written: an
// absent optional field is left out, while a delta that is present shows both type and text, empty
// where the input had none.
std::vector<Case> cases() {
  // Error columns count from the value, after "data:" and one optional blank. In {"type":null} the
  // null ends at byte 12, hence column 12; "data:" with nothing after it gives column 0, and a
  // blank followed by a carriage return gives column 1 because the carriage return is part of the
  // value.
  return {
      {"plain data line", {"data: {\"type\":\"message_start\"}\n"}, R"([{"type":"message_start"}])", {}},
      {"no blank, one blank and two blanks after the colon",
       {"data:{\"type\":\"a\"}\ndata: {\"type\":\"a\"}\ndata:  {\"type\":\"a\"}\n"},
       R"([{"type":"a"},{"type":"a"},{"type":"a"}])",
       {}},
      {"CRLF line ends", {"data: {\"type\":\"a\"}\r\n"}, R"([{"type":"a"}])", {}},
      {"a line split inside its JSON text yields once, with the second piece",
       {"data: {\"type\":\"mark", "down_delta\",\"delta\":{\"text\":\"x\"}}\n"},
       R"([{"type":"markdown_delta","delta":{"type":"","text":"x"}}])",
       {},
       {0, 1}},
      {"a piece boundary inside a Korean syllable",
       {"data: {\"type\":\"d\",\"delta\":{\"text\":\"" + kKo.substr(0, 2), kKo.substr(2) + "\"}}\n"},
       "[{\"type\":\"d\",\"delta\":{\"type\":\"\",\"text\":\"" + std::string("\xEC\x95\x88\xEB\x85\x95") + "\"}}]",
       {}},
      {"a piece boundary between CR and LF", {"data: {\"type\":\"a\"}\r", "\n"}, R"([{"type":"a"}])", {}, {0, 1}},
      {"no line feed, no record until it comes",
       {"data: {\"type\":\"a\"}", "", "\n"},
       R"([{"type":"a"}])",
       {},
       {0, 0, 1}},
      {"three lines in one piece, in order",
       {"data: {\"type\":\"1\"}\ndata: {\"type\":\"2\"}\ndata: {\"type\":\"3\"}\n"},
       R"([{"type":"1"},{"type":"2"},{"type":"3"}])",
       {},
       {3}},
      {"other lines are ignored without a record",
       {"\n: comment\nevent: message\nid: 7\nretry: 100\nDATA: {\"type\":\"x\"}\ndata {\"type\":\"x\"}\n\r\n"},
       "[]",
       {}},
      {"an unfinished last line yields nothing",
       {"data: {\"type\":\"a\"}\ndata: {\"type\":\"b\"}"},
       R"([{"type":"a"}])",
       {}},
      {"empty value", {"data:\n"}, "[]", {bad("data:", "EOF while parsing a value at line 1 column 0")}},
      {"a blank only", {"data: \r\n"}, "[]", {bad("data: \r", "EOF while parsing a value at line 1 column 1")}},
      {"a plain word", {"data: hello\n"}, "[]", {bad("data: hello", "expected value at line 1 column 1")}},
      {"a number",
       {"data: 5\n"},
       "[]",
       {bad("data: 5", "invalid type: integer `5`, expected struct ServerSentEventChunk at line 1 column 1")}},
      {"null",
       {"data: null\n"},
       "[]",
       {bad("data: null", "invalid type: null, expected struct ServerSentEventChunk at line 1 column 4")}},
      {"a string",
       {"data: \"hi\"\n"},
       "[]",
       {bad("data: \"hi\"", "invalid type: string \"hi\", expected struct ServerSentEventChunk at line 1 column 4")}},
      {"type missing",
       {"data: {\"delta\":{\"text\":\"x\"}}\n"},
       "[]",
       {bad("data: {\"delta\":{\"text\":\"x\"}}", "missing field `type` at line 1 column 22")}},
      {"type given twice",
       {"data: {\"type\":\"a\",\"type\":\"b\"}\n"},
       "[]",
       {bad("data: {\"type\":\"a\",\"type\":\"b\"}", "duplicate field `type` at line 1 column 18")}},
      {"item_id a number",
       {"data: {\"type\":\"a\",\"item_id\":5}\n"},
       "[]",
       {bad("data: {\"type\":\"a\",\"item_id\":5}",
            "invalid type: integer `5`, expected a string at line 1 column 23")}},
      {"type null",
       {"data: {\"type\":null}\n"},
       "[]",
       {bad("data: {\"type\":null}", "invalid type: null, expected a string at line 1 column 12")}},
      {"delta a string",
       {"data: {\"type\":\"a\",\"delta\":\"x\"}\n"},
       "[]",
       {bad("data: {\"type\":\"a\",\"delta\":\"x\"}",
            "invalid type: string \"x\", expected struct ContentDelta at line 1 column 23")}},
      {"delta text null",
       {"data: {\"type\":\"a\",\"delta\":{\"text\":null}}\n"},
       "[]",
       {bad("data: {\"type\":\"a\",\"delta\":{\"text\":null}}",
            "invalid type: null, expected a string at line 1 column 32")}},
      {"a float and a boolean",
       {"data: {\"type\":1.5}\ndata: {\"type\":true}\n"},
       "[]",
       {bad("data: {\"type\":1.5}", "invalid type: floating point `1.5`, expected a string at line 1 column 11"),
        bad("data: {\"type\":true}", "invalid type: boolean `true`, expected a string at line 1 column 12")}},
      {"text after the value",
       {"data: {\"type\":\"a\"} x\n"},
       "[]",
       {bad("data: {\"type\":\"a\"} x", "trailing characters at line 1 column 14")}},
      {"a bad line costs only that line",
       {"data: {\"type\":\"1\"}\ndata: {\ndata: {\"type\":\"2\"}\n"},
       R"([{"type":"1"},{"type":"2"}])",
       {bad("data: {", "EOF while parsing an object at line 1 column 1")}},
      {"members of other names are skipped, whatever they hold",
       {"data: {\"x\":{\"n\":[1,-2.5e3,{\"y\":null}],\"t\":true},\"type\":\"a\",\"z\":\"\\u00e9\"}\n"},
       R"([{"type":"a"}])",
       {}},
      {"delta null or absent, and an empty delta",
       {"data: {\"type\":\"a\",\"delta\":null}\ndata: {\"type\":\"b\"}\ndata: {\"type\":\"c\",\"delta\":{}}\n"},
       R"([{"type":"a"},{"type":"b"},{"type":"c","delta":{"type":"","text":""}}])",
       {}},
      {"null string fields read as absent, empty ones as present",
       {"data: {\"type\":\"f\",\"function_id\":null,\"function_name\":\"\",\"function_arguments\":\"{}\"}\n"},
       R"([{"type":"f","function_name":"","function_arguments":"{}"}])",
       {}},
      {"escapes in strings",
       {"data: {\"type\":\"a\",\"delta\":{\"type\":\"t\",\"text\":\"q\\\"\\\\\\n\\u00e9\\ud83d\\ude00/\\/\"}}\n"},
       "[{\"type\":\"a\",\"delta\":{\"type\":\"t\",\"text\":\"q\\\"\\\\\\n\xC3\xA9\xF0\x9F\x98\x80//\"}}]",
       {}},
      {"array forms",
       {"data: [\"m\",{\"type\":\"t\",\"text\":\"x\"}]\ndata: [\"f\",null,\"n\",\"a\",\"i\",\"it\"]\ndata: "
        "[\"d\",[\"t\",\"x\"]]\n"},
       R"([{"type":"m","delta":{"type":"t","text":"x"}},{"type":"f","function_name":"n","function_arguments":"a","function_id":"i","item_id":"it"},{"type":"d","delta":{"type":"t","text":"x"}}])",
       {}},
      {"array forms that fail",
       {"data: []\ndata: [\"a\",null,null,null,null,null,1]\n"},
       "[]",
       {bad("data: []", "invalid length 0, expected struct ServerSentEventChunk with 6 elements at line 1 column 2"),
        bad("data: [\"a\",null,null,null,null,null,1]", "trailing characters at line 1 column 31")}},
      {"invalid UTF-8 inside a string stays as U+FFFD",
       {"data: {\"type\":\"a\xFF\"}\n"},
       "[{\"type\":\"a\xEF\xBF\xBD\"}]",
       {}},
      {"invalid UTF-8 outside a string fails the line",
       {"data: \xFF\n"},
       "[]",
       {bad("data: \xEF\xBF\xBD", "expected value at line 1 column 1")}},
      {"a control character in a string",
       {"data: {\"type\":\"a\tb\"}\n"},
       "[]",
       {bad("data: {\"type\":\"a\tb\"}",
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11")}},
      {"a line split over many pieces",
       {"da", "ta", ": {", "\"ty", "pe\":\"", "a\"}", "\r", "\n"},
       R"([{"type":"a"}])",
       {},
       {0, 0, 0, 0, 0, 0, 0, 1}},
  };
}

// Both forms: a fresh list per piece, and one list kept across pieces (and
// across the cases, so that every case meets slots a different record filled).
TEST(ServerSentEventParser, TableOfStreams) {
  // Declared outside both loops on purpose: a field that a new record lacks must not show what an
  // earlier case left in the same slot.
  ServerSentEventBatch kept;
  for (bool batch : {false, true}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + (batch ? " (kept list)" : ""));
      // A new capture and a new parser for each case keep log lines and half-read lines of one
      // case out of the next.
      LogCapture logs;
      ServerSentEventParser parser;
      std::vector<zorvi::api::ServerSentEventChunk> all;
      std::vector<std::size_t> counts;
      for (const auto& piece : c.pieces) {
        if (batch) {
          parser.parse_server_sent_events(piece, kept);
          // The size after the call is the count for this piece alone, which holds only because
          // the call replaces the former content of the list instead of adding to it.
          counts.push_back(kept.size());
          // Copy now, since the next call overwrites the list. The comparison comes after the last
          // piece, so the copies must stay intact while the list is refilled.
          all.insert(all.end(), kept.begin(), kept.end());
        } else {
          auto got = parser.parse_server_sent_events(piece);
          counts.push_back(got.size());
          all.insert(all.end(), got.begin(), got.end());
        }
      }
      EXPECT_EQ(chunks_text(all), c.records);
      // Compares the whole list, so a missing message, an extra one or a different order fails as
      // well as a wrong text.
      EXPECT_EQ(logs.messages(kTarget), c.logs);
      // This goes over the captured records of every target, so a record at another level fails
      // the case even if it was not logged under the parser's own target.
      for (const auto& r : logs.records()) EXPECT_EQ(r.level, zlog::Level::Error);
      if (!c.per_piece.empty()) {
        EXPECT_EQ(counts, c.per_piece);
      }
    }
  }
}

// The same bytes, split anywhere, give the same records and the same log lines.
TEST(ServerSentEventParser, AnySplitGivesTheSameRecords) {
  // The stream mixes CRLF and LF ends, "data:" with and without a blank, other fields, comments,
  // broken JSON and multi-byte characters, so that cuts can fall inside each of them.
  std::string stream;
  for (int i = 0; i < 40; ++i) {
    stream += "event: message\n";
    // The doubled backslash puts the two characters \n into the JSON text, an escape to decode;
    // the line itself ends at the CRLF that follows.
    stream += "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"" + kKo + " " +
              std::to_string(i) + "\\n\"}}\r\n";
    // The object is never closed, so the line is logged and gives no record. It is added for i =
    // 0, 7, 14, 21, 28 and 35, which is where the six log lines expected below come from.
    if (i % 7 == 0) stream += "data: {\"type\":\"broken\"\n";
    if (i % 5 == 0) stream += ": keep-alive\n\n";
    stream += "data:{\"type\":\"content_block_delta\",\"item_id\":\"it" + std::to_string(i) +
              "\",\"delta\":{\"text\":\"\xE2\x82\xAC\"}}\n";
  }
  stream += "data: {\"type\":\"message_stop\"}";  // unfinished: never a record

  // Odd rounds go through a list kept across pieces and rounds.
  ServerSentEventBatch kept;
  int calls = 0;
  // Parses the whole stream cut at the given offsets and returns the records as text, with the log
  // lines in the second argument. The cuts must be ascending and distinct, because each piece runs
  // from the previous cut to the next.
  auto run = [&](const std::vector<std::size_t>& cuts, std::vector<std::string>& log_lines) {
    LogCapture logs;
    ServerSentEventParser parser;
    std::vector<zorvi::api::ServerSentEventChunk> all;
    // The count is raised before the test, so the first run, which makes the reference text, uses
    // fresh lists and the second, with single bytes, uses the kept one. After that the two forms
    // alternate.
    const bool batch = ++calls % 2 == 0;
    auto feed = [&](std::string_view piece) {
      if (batch) {
        parser.parse_server_sent_events(piece, kept);
        all.insert(all.end(), kept.begin(), kept.end());
      } else {
        auto got = parser.parse_server_sent_events(piece);
        all.insert(all.end(), got.begin(), got.end());
      }
    };
    std::size_t prev = 0;
    for (std::size_t cut : cuts) {
      feed(std::string_view(stream).substr(prev, cut - prev));
      prev = cut;
    }
    // The rest after the last cut. With no cuts this is the only call and carries the whole
    // stream.
    feed(std::string_view(stream).substr(prev));
    log_lines = logs.messages(kTarget);
    return chunks_text(all);
  };

  std::vector<std::string> whole_logs;
  const std::string whole = run({}, whole_logs);
  // The reference is checked by itself first, since every later run is only compared with it: a
  // parser that returned nothing at all would otherwise agree with itself. Finding "it39" shows
  // that the last round was read.
  ASSERT_EQ(whole_logs.size(), 6u);
  ASSERT_NE(whole.find("it39"), std::string::npos);
  ASSERT_EQ(whole.find("message_stop"), std::string::npos);

  std::vector<std::size_t> bytes;
  // Cuts at 1 up to size - 1 make every piece a single byte, so each line, escape and multi-byte
  // character is split at every possible place.
  for (std::size_t i = 1; i < stream.size(); ++i) bytes.push_back(i);
  std::vector<std::string> logs;
  EXPECT_EQ(run(bytes, logs), whole);
  EXPECT_EQ(logs, whole_logs);

  // A fixed seed makes the rounds repeat from run to run, so the round number in a failure message
  // is enough to find its cuts again.
  std::mt19937 rng(20261216);
  for (int round = 0; round < 200; ++round) {
    // Offsets 0 and size are left out, as a cut there would only add an empty piece.
    std::uniform_int_distribution<std::size_t> pick(1, stream.size() - 1);
    std::vector<std::size_t> cuts;
    int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) cuts.push_back(pick(rng));
    // Sorting must come first: unique removes only neighbours that are equal, and run needs
    // ascending cuts.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    EXPECT_EQ(run(cuts, logs), whole) << "round " << round;
    EXPECT_EQ(logs, whole_logs) << "round " << round;
  }
}

// A line longer than the bound is logged once and skipped; the lines after it
// are read as usual, and nothing of it is held.
// A list lends its buffer for lines that span pieces to whichever parser
// reads into it; two streams that take turns with one list, each with a line
// open at the same time, still get their own records.
TEST(ServerSentEventParser, StreamsTakingTurnsWithOneListKeepTheirOpenLines) {
  // One data line and the blank line after it, 67 bytes plus the text; the blank line gives no
  // record.
  auto record = [](const std::string& text) {
    return "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"" + text + "\"}}\n\n";
  };
  // The long lines are placed so that both streams have one open together. Even at a step of 4096,
  // the first line of a (5067 bytes with its blank line) and the second of b (9067, starting at
  // byte 107) are both unfinished after the first turn.
  const std::string a = record(std::string(5000, 'a')) + record("short a") + record(std::string(300, 'A'));
  const std::string b = record(std::string(40, 'b')) + record(std::string(9000, 'b')) + record("short b");
  for (std::size_t step : {7u, 64u, 1000u, 4096u}) {
    SCOPED_TRACE(step);
    ServerSentEventParser pa, pb;
    ServerSentEventBatch shared;
    std::vector<ServerSentEventChunk> got_a, got_b;
    // Runs to the end of the longer stream. The size checks inside are needed because substr
    // throws when its start lies past the end; once a is used up, b goes on alone.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); i += step) {
      if (i < a.size()) {
        pa.parse_server_sent_events(std::string_view(a).substr(i, step), shared);
        // The records must be taken out before the other parser's turn, which refills the same
        // list.
        got_a.insert(got_a.end(), shared.begin(), shared.end());
      }
      if (i < b.size()) {
        pb.parse_server_sent_events(std::string_view(b).substr(i, step), shared);
        got_b.insert(got_b.end(), shared.begin(), shared.end());
      }
    }
    // The reference is the same text read in one call by a parser of its own. The counts below
    // guard against both readings losing the same record.
    EXPECT_EQ(chunks_text(got_a), chunks_text(ServerSentEventParser().parse_server_sent_events(a)));
    EXPECT_EQ(chunks_text(got_b), chunks_text(ServerSentEventParser().parse_server_sent_events(b)));
    EXPECT_EQ(got_a.size(), 3u);
    EXPECT_EQ(got_b.size(), 3u);
  }
}

// With a bound of 100 bytes, the middle line of 317 bytes is dropped while the short lines before
// and after it still give their records.
TEST(ServerSentEventParser, OverlongLineIsSkipped) {
  // Pieces of 7 and 64 bytes spread the long line over many calls; 5000 exceeds the 356 bytes of
  // the stream, so there the line arrives whole in one call.
  for (std::size_t piece_size : {std::size_t{7}, std::size_t{64}, std::size_t{5000}}) {
    SCOPED_TRACE(piece_size);
    LogCapture logs;
    ServerSentEventParser parser(100);
    std::string stream =
        "data: {\"type\":\"1\"}\ndata: {\"type\":\"" + std::string(300, 'x') + "\"}\ndata: {\"type\":\"2\"}\n";
    std::vector<zorvi::api::ServerSentEventChunk> all;
    for (std::size_t i = 0; i < stream.size(); i += piece_size) {
      auto got = parser.parse_server_sent_events(std::string_view(stream).substr(i, piece_size));
      all.insert(all.end(), got.begin(), got.end());
      // Checked after every piece, not just at the end, because the bound must hold while the long
      // line is still coming in.
      EXPECT_LE(parser.pending().size(), 100u);
    }
    EXPECT_EQ(chunks_text(all), R"([{"type":"1"},{"type":"2"}])");
    auto messages = logs.messages(kTarget);
    // One message for the line, however many pieces it took: at 7 bytes a piece it spans more than
    // forty calls. The assertion also protects the index below.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("longer than 100 bytes"), std::string::npos);
  }
}

}  // namespace
