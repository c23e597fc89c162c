#pragma once
// The event records the AI commands send to the page, and their emitters.
// Records are compact JSON objects, keys in a fixed order, text as raw UTF-8.
// A failed emit (a refused channel name, a closed window) is dropped silently.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/app_handle.h"

namespace zorvi::commands {

inline constexpr std::string_view kLoadingIndicatorEvents = "loading-indicator-events";

// {"event_type":…,"delta":…|null}
std::string delta_payload(std::string_view event_type, const std::optional<std::string_view>& delta);
// {"event_type":…,"delta":…,"item_id":…}
std::string item_delta_payload(std::string_view event_type, std::string_view delta, std::string_view item_id);
// {"event_type":…,"function_id":…,"function_name":…,"function_arguments":…}
std::string function_call_payload(std::string_view event_type, std::string_view function_id,
                                  std::string_view function_name, std::string_view function_arguments);
// {"event_type":…}
std::string status_payload(std::string_view event_type);

// The main window, the way into the shell's event system for one run.
struct EventWindow {
  shell::AppHandle* app = nullptr;
  std::shared_ptr<shell::Window> window;
};

void emit_start(const EventWindow& w, std::string_view event);
void emit_update(const EventWindow& w, std::string_view event, std::string_view text);
void emit_end(const EventWindow& w, std::string_view event, const std::optional<std::string_view>& text);
void emit_stop(const EventWindow& w, std::string_view event);
void emit_item_update(const EventWindow& w, std::string_view event, std::string_view delta, std::string_view item_id);
void emit_add(const EventWindow& w, std::string_view event, std::string_view function_id,
              std::string_view function_name, std::string_view function_arguments);
void emit_function_call_start(const EventWindow& w, std::string_view event, std::string_view function_id,
                              std::string_view function_name);
void emit_function_call_done(const EventWindow& w, std::string_view event, std::string_view function_id,
                             std::string_view function_name, std::string_view function_arguments);
void emit_loading_indicator_start(const EventWindow& w);
void emit_loading_indicator_update(const EventWindow& w, std::string_view text);
void emit_loading_indicator_end(const EventWindow& w);

}  // namespace zorvi::commands
