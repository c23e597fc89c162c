/*
 * Turns decoded chunks back into JSON text, so a test can compare a whole result with one string.
 */
#pragma once
// A chunk written as JSON, so that test expectations read like the stream.
#include "shell/core/json.h"
#include "src/api/server_sent_event.h"

namespace zorvi::testing {

inline shell::Json chunk_json(const api::ServerSentEventChunk& c) {
  shell::Json j = shell::Json::object();
  j["type"] = c.type;
  // An optional that is not set adds no member, so a chunk with just a type gives {"type":"after"}
  // without nulls.
  if (c.delta) j["delta"] = {{"type", c.delta->type}, {"text", c.delta->text}};
  if (c.function_name) j["function_name"] = *c.function_name;
  if (c.function_arguments) j["function_arguments"] = *c.function_arguments;
  if (c.function_id) j["function_id"] = *c.function_id;
  if (c.item_id) j["item_id"] = *c.item_id;
  return j;
}

inline std::string chunks_text(const std::vector<api::ServerSentEventChunk>& chunks) {
  shell::Json a = shell::Json::array();
  for (const auto& c : chunks) a.push_back(chunk_json(c));
  return shell::to_json_text(a);
}

}  // namespace zorvi::testing
