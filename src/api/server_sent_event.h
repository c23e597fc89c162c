#pragma once
// Reading the suggestion service's server-sent-event stream: every "data:" line
// whose value is a chunk record becomes one ServerSentEventChunk. Lines are split
// only at LF, across any number of received pieces; a line that cannot be read
// is logged and dropped, and the parser never fails.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/api/chunk_reader.h"

namespace zorvi::api {

inline constexpr std::string_view kServerSentEventTarget = "zorvi_lib::api::server_sent_event";

// The records of one piece, in a list the caller keeps from one piece to the
// next: its slots and their texts are reused, so a steady stream allocates
// nothing once the list has grown to its largest piece (and its longest line
// that spans pieces). Its records hold until the next piece is read into it;
// a record moved out is the caller's.
class ServerSentEventBatch {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ServerSentEventChunk& operator[](std::size_t i) { return slots_[i]; }
  const ServerSentEventChunk& operator[](std::size_t i) const { return slots_[i]; }
  ServerSentEventChunk* begin() { return slots_.data(); }
  ServerSentEventChunk* end() { return slots_.data() + size_; }
  const ServerSentEventChunk* begin() const { return slots_.data(); }
  const ServerSentEventChunk* end() const { return slots_.data() + size_; }
  void clear() { size_ = 0; }

 private:
  friend class ServerSentEventParser;
  ServerSentEventChunk& next_slot() {
    if (size_ == slots_.size()) slots_.emplace_back();
    return slots_[size_];
  }
  void commit() { ++size_; }

  std::vector<ServerSentEventChunk> slots_;
  std::size_t size_ = 0;
  // A buffer for lines that span pieces, lent to the parser while such a line
  // is open and given back when it ends, so its memory outlives one stream.
  std::string line_;
};

class ServerSentEventParser {
 public:
  // A line longer than this is logged and skipped instead of being held.
  static constexpr std::size_t kDefaultMaxLineBytes = std::size_t{16} << 20;

  explicit ServerSentEventParser(std::size_t max_line_bytes = kDefaultMaxLineBytes) : max_line_bytes_(max_line_bytes) {}

  // Takes the next received piece; returns the records of the data lines it
  // completes, in line order.
  std::vector<ServerSentEventChunk> parse_server_sent_events(std::string_view piece);

  // The same into `out`, which is cleared first.
  void parse_server_sent_events(std::string_view piece, ServerSentEventBatch& out);

  // The bytes after the last line feed (the unfinished line).
  std::string_view pending() const { return pending_; }

 private:
  void handle_line(std::string_view raw, ServerSentEventBatch& out);
  void skip_overlong();

  std::string pending_;
  std::string decoded_;  // a line with invalid UTF-8, once decoded
  std::string error_;    // the reader's message for a failed line
  std::size_t max_line_bytes_;
  bool skipping_ = false;  // inside an over-long line, until its line feed
};

}  // namespace zorvi::api
