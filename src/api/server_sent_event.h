#pragma once
// Reading the suggestion service's server-sent-event stream: every "data:" line
// whose value is a chunk record becomes one ServerSentEventChunk. Lines are split
// only at LF, across any number of received pieces; a line that cannot be read
// is logged and dropped, and the parser never fails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi::api {

inline constexpr std::string_view kServerSentEventTarget = "zorvi_lib::api::server_sent_event";

struct ContentDelta {
  std::string type;
  std::string text;
  bool operator==(const ContentDelta&) const = default;
};

struct ServerSentEventChunk {
  std::string type;
  std::optional<ContentDelta> delta;
  std::optional<std::string> function_name;
  std::optional<std::string> function_arguments;
  std::optional<std::string> function_id;
  std::optional<std::string> item_id;
  bool operator==(const ServerSentEventChunk&) const = default;
};

// Decodes one data value (the text after "data:" less one leading blank) as a
// chunk record. On failure returns nullopt and sets `error` to the reader's
// message, e.g. "missing field `type` at line 1 column 2".
std::optional<ServerSentEventChunk> decode_chunk(std::string_view value, std::string& error);

class ServerSentEventParser {
 public:
  // A line longer than this is logged and skipped instead of being held.
  static constexpr std::size_t kDefaultMaxLineBytes = std::size_t{16} << 20;

  explicit ServerSentEventParser(std::size_t max_line_bytes = kDefaultMaxLineBytes)
      : max_line_bytes_(max_line_bytes) {}

  // Takes the next received piece; returns the records of the data lines it
  // completes, in line order.
  std::vector<ServerSentEventChunk> parse_server_sent_events(std::string_view piece);

  // The bytes after the last line feed (the unfinished line).
  std::string_view pending() const { return pending_; }

 private:
  void handle_line(std::string_view raw, std::vector<ServerSentEventChunk>& out);
  void skip_overlong();

  std::string pending_;
  std::size_t max_line_bytes_;
  bool skipping_ = false;  // inside an over-long line, until its line feed
};

}  // namespace zorvi::api
