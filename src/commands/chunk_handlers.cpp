/*
 * Builds the callbacks that run_frame passes to stream_content_suggestions, one builder for each
 * kind of command. A callback picks its emitter by chunk.type and passes over types it has no
 * branch for. Each closure owns its HandlerContext, so it stays usable after the builder returns.
 * The accumulated string belongs to the caller and must be the same one for the whole stream,
 * because the rewrite handler sends it at the end.
 */
#include "src/commands/chunk_handlers.h"

namespace zorvi::commands {

using api::ServerSentEventChunk;

// Feeds two channels: markdown_delta text goes to the call's own channel, content_block_delta text
// to the loading indicator. The indicator's start is not sent here, as run_frame emits it before
// the stream opens.
services::OnChunk text_suggestion_handler(HandlerContext c) {
  return [c = std::move(c)](ServerSentEventChunk chunk, std::string& accumulated) {
    const std::string& type = chunk.type;
    if (type == "message_start") {
      emit_start(c.window, c.listening_event_name);
    } else if (type == "markdown_delta") {
      if (chunk.delta) emit_update(c.window, c.listening_event_name, chunk.delta->text);
    } else if (type == "content_block_delta") {
      if (chunk.delta) {
        services::append_gathered(accumulated, chunk.delta->text);
        emit_loading_indicator_update(c.window, chunk.delta->text);
      }
    } else if (type == "message_stop") {
      // The end record carries no text because the updates have already delivered it piece by
      // piece.
      emit_end(c.window, c.listening_event_name, std::nullopt);
      emit_loading_indicator_end(c.window);
    }
  };
}

services::OnChunk rewrite_node_handler(HandlerContext c) {
  return [c = std::move(c)](ServerSentEventChunk chunk, std::string& accumulated) {
    const std::string& type = chunk.type;
    if (type == "message_start") {
      emit_start(c.window, c.listening_event_name);
    } else if (type == "markdown_delta") {
      // Only gathers; the page gets no update between start and end.
      if (chunk.delta) services::append_gathered(accumulated, chunk.delta->text);
    } else if (type == "message_stop") {
      // Passing a string_view, not nullopt, makes an empty result arrive as "" and not as null.
      emit_end(c.window, c.listening_event_name, std::string_view(accumulated));
    }
  };
}

// Sends no start on the call's channel; the page sees one add record per complete function call,
// then the end.
services::OnChunk revise_content_handler(HandlerContext c) {
  return [c = std::move(c)](ServerSentEventChunk chunk, std::string& accumulated) {
    const std::string& type = chunk.type;
    if (type == "content_block_delta") {
      if (chunk.delta) {
        services::append_gathered(accumulated, chunk.delta->text);
        emit_loading_indicator_update(c.window, chunk.delta->text);
      }
    } else if (type == "function_call") {
      // All three fields are dereferenced below, so a chunk lacking one is dropped whole.
      if (chunk.function_id && chunk.function_name && chunk.function_arguments)
        emit_add(c.window, c.listening_event_name, *chunk.function_id, *chunk.function_name, *chunk.function_arguments);
    } else if (type == "message_stop") {
      emit_end(c.window, c.listening_event_name, std::nullopt);
      emit_loading_indicator_end(c.window);
    }
  };
}

// Leaves the loading indicator alone and finishes with a stop record instead of end.
services::OnChunk ask_agent_handler(HandlerContext c) {
  return [c = std::move(c)](ServerSentEventChunk chunk, std::string& accumulated) {
    const std::string& type = chunk.type;
    if (type == "content_block_delta") {
      // Text without an item_id is neither gathered nor sent.
      if (chunk.delta && chunk.item_id) {
        services::append_gathered(accumulated, chunk.delta->text);
        emit_item_update(c.window, c.listening_event_name, chunk.delta->text, *chunk.item_id);
      }
    } else if (type == "function_call_start") {
      // Needs no arguments yet; they go out with the later function_call branch.
      if (chunk.function_id && chunk.function_name)
        emit_function_call_start(c.window, c.listening_event_name, *chunk.function_id, *chunk.function_name);
    } else if (type == "function_call") {
      if (chunk.function_id && chunk.function_name && chunk.function_arguments)
        emit_function_call_done(c.window, c.listening_event_name, *chunk.function_id, *chunk.function_name,
                                *chunk.function_arguments);
    } else if (type == "message_stop") {
      emit_stop(c.window, c.listening_event_name);
    }
  };
}

}  // namespace zorvi::commands
