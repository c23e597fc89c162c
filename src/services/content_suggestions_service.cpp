#include "src/services/content_suggestions_service.h"

#include <algorithm>

#include "shell/core/error.h"
#include "shell/core/log.h"

namespace zorvi::services {

namespace {
constexpr std::string_view kMessageStop = "message_stop";

// The text of a record that reaches the page.
std::size_t streamed_text(const api::ServerSentEventChunk& chunk) {
  std::size_t n = chunk.delta ? chunk.delta->text.size() : 0;
  for (const std::optional<std::string>* s :
       {&chunk.function_name, &chunk.function_arguments, &chunk.function_id, &chunk.item_id})
    if (*s) n += (*s)->size();
  return n;
}
}  // namespace

void append_gathered(std::string& accumulated_content, std::string_view text) {
  if (text.size() > kMaxGatheredBytes - std::min(accumulated_content.size(), kMaxGatheredBytes)) {
    std::string why = "the gathered text would be larger than " + std::to_string(kMaxGatheredBytes) + " bytes";
    ZLOG_ERROR(kContentSuggestionsTarget, "Error receiving chunk from Zorvi stream: " + why);
    throw shell::Error("Failed to read Zorvi stream", why);
  }
  accumulated_content.append(text);
}

void stream_content_suggestions(shell::Json messages, std::optional<shell::Json> tools, std::string model,
                                const std::string& access_token, const OnChunk& on_chunk,
                                const StreamOptions& options) {
  std::optional<api::ZorviClient> client;
  try {
    client.emplace(options.make_client ? options.make_client() : api::ZorviClient::create());
  } catch (const shell::Error& e) {
    throw shell::Error("Failed to create ZorviClient", e);
  } catch (const std::exception& e) {
    throw shell::Error("Failed to create ZorviClient", std::string(e.what()));
  }

  api::ZorviMessageRequest request{std::move(model), std::move(messages), std::move(tools)};
  ZLOG_DEBUG(kContentSuggestionsTarget, "Starting content suggestion stream...");

  std::optional<api::ResponseStream> body;
  try {
    body.emplace(client->generate_message_stream(request, access_token));
  } catch (const shell::Error& e) {
    ZLOG_ERROR(kContentSuggestionsTarget, "Error initiating Zorvi message stream: " + e.chain());
    throw;
  }

  std::string accumulated_content;
  api::ServerSentEventParser parser;
  api::ServerSentEventBatch batch;  // its slots are reused from piece to piece
  bool stopped = false;             // a "message_stop" chunk was handled
  std::size_t streamed = 0;         // text handed on so far
  std::optional<std::string> read_error;
  for (;;) {
    api::BodyItem item = body->next();
    if (item.kind == api::BodyItem::Kind::End) break;
    if (item.kind == api::BodyItem::Kind::Error) {
      ZLOG_ERROR(kContentSuggestionsTarget, "Error receiving chunk from Zorvi stream: " + item.error);
      read_error = std::move(item.error);
      break;
    }
    parser.parse_server_sent_events(item.bytes, batch);
    item.bytes = {};
    for (auto& chunk : batch) {
      const std::size_t text = streamed_text(chunk);
      const bool ends_batch = chunk.type == kMessageStop;
      on_chunk(std::move(chunk), accumulated_content);
      // Checked once the record is handed on, so that a command's own cap on
      // the text it gathers, which the same record may pass, speaks first.
      streamed += std::min(text, options.max_streamed_bytes);
      if (streamed > options.max_streamed_bytes) {
        // Leaving drops the body, which ends the transfer.
        std::string why = "the streamed text is larger than " + std::to_string(options.max_streamed_bytes) + " bytes";
        ZLOG_ERROR(kContentSuggestionsTarget, "Error receiving chunk from Zorvi stream: " + why);
        throw shell::Error("Failed to read Zorvi stream", why);
      }
      if (ends_batch) {
        stopped = true;
        break;  // the rest of this batch is dropped; reading goes on
      }
    }
  }
  ZLOG_DEBUG(kContentSuggestionsTarget, "[ZorviStream] accumulated_content: " + accumulated_content);

  // A stream that ended before its message was complete is a failure, however
  // it ended (a read error, the idle time-out, or a connection closed cleanly
  // with no length or chunked framing to tell it was cut): the page would
  // otherwise wait for a closing record that never comes.
  if (!stopped)
    throw shell::Error("Failed to read Zorvi stream",
                       read_error ? *read_error : std::string("the stream ended before \"message_stop\""));
}

}  // namespace zorvi::services
