#pragma once
// The chunk handlers: the only code in which the seven AI commands differ.
// Each turns the chunks of the suggestion stream into event records.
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
