#pragma once
// The chunk handlers: each turns the chunks of the suggestion stream into the
// event records of its commands. What else a command does (its arguments, the
// loading indicator) follows its kind in the command table (ai_commands.cpp).
#include <string>

#include "src/commands/stream_events.h"
#include "src/services/content_suggestions_service.h"

namespace zorvi::commands {

// What a handler holds for the whole run.
struct HandlerContext {
  EventWindow window;
  std::string listening_event_name;
};

// replace_content, replace_selected_content, insert_content, insert_content_bombs
services::OnChunk text_suggestion_handler(HandlerContext context);
services::OnChunk rewrite_node_handler(HandlerContext context);
services::OnChunk revise_content_handler(HandlerContext context);
services::OnChunk ask_agent_handler(HandlerContext context);

}  // namespace zorvi::commands
