#pragma once
// The one streaming service of the seven AI commands: posts the conversation,
// reads the answer piece by piece as the network delivers it, and hands every
// chunk to the command's handler in order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/json.h"
#include "src/api/server_sent_event.h"
#include "src/api/zorvi_client.h"

namespace zorvi::services {

inline constexpr std::string_view kContentSuggestionsTarget = "zorvi_lib::services::content_suggestions_service";

// The most text a run gathers: what the page's bridge carries at most.
inline constexpr std::size_t kMaxGatheredBytes = std::size_t{64} * 1024 * 1024;

// The most text a run streams into the page (the texts of its records:
// deltas, function names and arguments), gathered or not: a longer answer
// fails as a cut stream does and is read no further.
inline constexpr std::size_t kMaxStreamedBytes = std::size_t{64} * 1024 * 1024;

// Appends a chunk's text to the run's gathered text. Past kMaxGatheredBytes it
// throws shell::Error "Failed to read Zorvi stream" and appends nothing.
void append_gathered(std::string& accumulated_content, std::string_view text);

// Called once per chunk, in order; may append to `accumulated_content`
// (through append_gathered).
using OnChunk = std::function<void(api::ServerSentEventChunk chunk, std::string& accumulated_content)>;

struct StreamOptions {
  // Makes the run's client; the default is the build's suggestion service.
  std::function<api::ZorviClient()> make_client;
  // Tests: a smaller cap on the streamed text.
  std::size_t max_streamed_bytes = kMaxStreamedBytes;
};

// Returns when the answer body has ended. Throws shell::Error:
//   "Failed to create ZorviClient"          the client could not be made
//   the client's error                      the request failed (send error, status)
//   "Failed to read Zorvi stream"           a read failed before any "message_stop",
//                                           or the gathered or streamed text grew
//                                           past its cap (the body is read no further)
// A read failure after a "message_stop" ends the stream normally.
void stream_content_suggestions(shell::Json messages, std::optional<shell::Json> tools, std::string model,
                                const std::string& access_token, const OnChunk& on_chunk,
                                const StreamOptions& options = {});

}  // namespace zorvi::services
