/*
 * Turns the handlers' values into JSON records and sends them to the page. The public emitters
 * choose an event_type and a payload builder, then all pass through the one local emit, where the
 * channel name is checked. The loading-indicator emitters reuse the start, update and end emitters
 * on a fixed channel.
 */
#include "src/commands/stream_events.h"

namespace zorvi::commands {

namespace {

// Returns the value already quoted and escaped, so the builders add no quotes around it: a"b
// becomes "a\"b".
std::string text(std::string_view s) { return shell::to_json_text(shell::Json(std::string(s))); }

// A missing app or a refused name returns before anything is sent. The record goes out through the
// app handle; w.window is not read here.
void emit(const EventWindow& w, std::string_view event, std::string payload) {
  if (!w.app || !shell::is_valid_event_name(event)) return;
  (void)w.app->emit_json(event, std::move(payload));  // a failed emit is ignored
}

}  // namespace

// "update" with Hi gives {"event_type":"update","delta":"Hi"}; nullopt gives a bare null, while an
// empty string gives "". The parentheses are needed because ?: binds more loosely than +.
std::string delta_payload(std::string_view event_type, const std::optional<std::string_view>& delta) {
  return "{\"event_type\":" + text(event_type) + ",\"delta\":" + (delta ? text(*delta) : "null") + "}";
}

// Joined by hand so that the keys stay in the order written.
std::string item_delta_payload(std::string_view event_type, std::string_view delta, std::string_view item_id) {
  return "{\"event_type\":" + text(event_type) + ",\"delta\":" + text(delta) + ",\"item_id\":" + text(item_id) + "}";
}

// The arguments travel as a JSON string, not as a nested object: {"a":1} is sent as "{\"a\":1}".
std::string function_call_payload(std::string_view event_type, std::string_view function_id,
                                  std::string_view function_name, std::string_view function_arguments) {
  return "{\"event_type\":" + text(event_type) + ",\"function_id\":" + text(function_id) +
         ",\"function_name\":" + text(function_name) + ",\"function_arguments\":" + text(function_arguments) + "}";
}

std::string status_payload(std::string_view event_type) { return "{\"event_type\":" + text(event_type) + "}"; }

void emit_start(const EventWindow& w, std::string_view event) { emit(w, event, delta_payload("start", std::nullopt)); }
void emit_update(const EventWindow& w, std::string_view event, std::string_view t) {
  emit(w, event, delta_payload("update", t));
}
void emit_end(const EventWindow& w, std::string_view event, const std::optional<std::string_view>& t) {
  emit(w, event, delta_payload("end", t));
}
// Unlike an end record, this one has no delta key at all.
void emit_stop(const EventWindow& w, std::string_view event) { emit(w, event, status_payload("stop")); }
void emit_item_update(const EventWindow& w, std::string_view event, std::string_view delta, std::string_view item_id) {
  emit(w, event, item_delta_payload("update", delta, item_id));
}
void emit_add(const EventWindow& w, std::string_view event, std::string_view id, std::string_view name,
              std::string_view arguments) {
  emit(w, event, function_call_payload("add", id, name, arguments));
}
void emit_function_call_start(const EventWindow& w, std::string_view event, std::string_view id,
                              std::string_view name) {
  // The empty arguments keep the same four keys as in the function_call_done record.
  emit(w, event, function_call_payload("function_call_start", id, name, ""));
}
void emit_function_call_done(const EventWindow& w, std::string_view event, std::string_view id, std::string_view name,
                             std::string_view arguments) {
  emit(w, event, function_call_payload("function_call_done", id, name, arguments));
}
// This channel name is shared by all runs, whereas the other emitters receive theirs from the
// caller.
void emit_loading_indicator_start(const EventWindow& w) { emit_start(w, kLoadingIndicatorEvents); }
void emit_loading_indicator_update(const EventWindow& w, std::string_view t) {
  emit_update(w, kLoadingIndicatorEvents, t);
}
void emit_loading_indicator_end(const EventWindow& w) { emit_end(w, kLoadingIndicatorEvents, std::nullopt); }

}  // namespace zorvi::commands
