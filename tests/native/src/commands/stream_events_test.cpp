#include "src/commands/stream_events.h"

#include <gtest/gtest.h>

#include "tests/native/support/fakes.h"
#include "tests/native/support/log_capture.h"

namespace {

using namespace zorvi::commands;
using zorvi::testing::Emit;
using zorvi::testing::FakeApp;

TEST(StreamEvents, EveryEmitterWritesItsRecord) {
  FakeApp app;
  EventWindow w{&app, app.get_window("main")};
  const std::string tricky = "say \"hi\"\\ \n\t\x01 \xED\x95\x9C\xEA\xB8\x80 / </script>";
  emit_start(w, "ch");
  emit_update(w, "ch", tricky);
  emit_end(w, "ch", std::nullopt);
  emit_end(w, "ch", std::string_view(""));
  emit_end(w, "ch", std::string_view("whole text"));
  emit_stop(w, "ch");
  emit_item_update(w, "ch", "piece", "item-1");
  emit_add(w, "ch", "fn-1", "replace_text", "{\"node_id\":\"n\"}");
  emit_function_call_start(w, "ch", "fn-2", "read_file");
  emit_function_call_done(w, "ch", "fn-2", "read_file", "not json {");
  emit_loading_indicator_start(w);
  emit_loading_indicator_update(w, "\xEB\xA1\x9C\xEB\x94\xA9");
  emit_loading_indicator_end(w);

  const std::string li = "loading-indicator-events";
  std::vector<Emit> expected = {
      {"ch", R"({"event_type":"start","delta":null})"},
      {"ch",
       "{\"event_type\":\"update\",\"delta\":\"say \\\"hi\\\"\\\\ \\n\\t\\u0001 \xED\x95\x9C\xEA\xB8\x80 / "
       "</script>\"}"},
      {"ch", R"({"event_type":"end","delta":null})"},
      {"ch", R"({"event_type":"end","delta":""})"},
      {"ch", R"({"event_type":"end","delta":"whole text"})"},
      {"ch", R"({"event_type":"stop"})"},
      {"ch", R"({"event_type":"update","delta":"piece","item_id":"item-1"})"},
      {"ch",
       R"({"event_type":"add","function_id":"fn-1","function_name":"replace_text","function_arguments":"{\"node_id\":\"n\"}"})"},
      {"ch",
       R"({"event_type":"function_call_start","function_id":"fn-2","function_name":"read_file","function_arguments":""})"},
      {"ch",
       R"({"event_type":"function_call_done","function_id":"fn-2","function_name":"read_file","function_arguments":"not json {"})"},
      {li, R"({"event_type":"start","delta":null})"},
      {li, "{\"event_type\":\"update\",\"delta\":\"\xEB\xA1\x9C\xEB\x94\xA9\"}"},
      {li, R"({"event_type":"end","delta":null})"},
  };
  EXPECT_EQ(app.emits(), expected);
  // Each record reads back as the text it carried.
  EXPECT_EQ(shell::Json::parse(app.emits()[1].payload)["delta"], tricky);
}

TEST(StreamEvents, ChannelNameRule) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"loading-indicator-events", true},
      {"slate-inline-insert-events:0f3a9c", true},
      {"ask-agent-events", true},
      {"a/b_c:d-e", true},
      {"", true},
      {"\xEB\xAC\xB8\xEC\x84\x9C:\xEC\x9D\xBC", true},  // Korean letters
      {"\xD9\xA3\xD9\xA4", true},                       // Arabic-Indic digits
      {"\xE2\x85\xA0", true},                           // Roman numeral one (a letter number)
      // Marks and symbols: Unicode's Alphabetic property decides, not the category.
      {"a\xCD\x85", true},                 // U+0345 combining ypogegrammeni: a non-spacing mark that is alphabetic
      {"\xE0\xA4\x95\xE0\xA4\xBE", true},  // Devanagari KA + sign AA (U+093E): an alphabetic spacing mark
      {"\xE2\x92\xB6", true},              // U+24B6 circled capital A: a symbol that is alphabetic
      {"\xC2\xAA", true},                  // U+00AA feminine ordinal: an other letter
      {"\xC2\xB2\xC2\xBD", true},          // superscript two, one half: other numbers
      {"\xE3\x80\x87", true},              // U+3007 ideographic zero: a letter number
      {"\xF0\x9D\x85\xA5", false},         // U+1D165 musical stem: a spacing mark that is not alphabetic
      {"a\xCC\x81", false},                // U+0301 combining acute: a non-spacing mark that is not alphabetic
      {"\xE2\x83\x9D", false},             // U+20DD combining enclosing circle: an enclosing mark
      {"\xC2\xA0", false},                 // no-break space
      {"\xE2\x80\x8B", false},             // zero-width space (a format character)
      {"with blank", false},
      {"dot.name", false},
      {"tab\t", false},
      {"star*", false},
      {"emoji\xF0\x9F\x98\x80", false},
      {"bad\xFF", false},  // not UTF-8
      {"quote\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(StreamEvents, RefusedNamesAndFailedEmitsAreDroppedSilently) {
  zorvi::testing::LogCapture logs;
  FakeApp app;
  EventWindow w{&app, app.get_window("main")};
  emit_start(w, "has blank");
  emit_update(w, "has.dot", "x");
  emit_start(w, "good");
  EXPECT_EQ(app.emits(), (std::vector<Emit>{{"good", R"({"event_type":"start","delta":null})"}}));
  app.emits_fail = true;
  emit_stop(w, "good");  // the shell refuses it; nothing is thrown
  EXPECT_EQ(app.attempts(), 2u);
  EXPECT_TRUE(logs.records().empty());
}

}  // namespace
