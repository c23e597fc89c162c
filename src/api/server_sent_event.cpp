#include "src/api/server_sent_event.h"

#include <algorithm>
#include <cstring>

#include "shell/core/log.h"
#include "src/api/utf8.h"

namespace zorvi::api {

void ServerSentEventParser::handle_line(std::string_view raw, ServerSentEventBatch& out) {
  // Only data lines count; the test is on the raw bytes, which is the same
  // as testing the decoded text since "data:" is ASCII.
  if (raw.size() < 5 || std::memcmp(raw.data(), "data:", 5) != 0) return;
  std::string_view line = raw;
  if (!utf8_valid(raw)) {
    decoded_ = utf8_lossy(raw);
    line = decoded_;
  }
  std::string_view value = line.substr(5);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  ServerSentEventChunk& slot = out.next_slot();
  if (decode_known_chunk(value, slot) || decode_chunk_into(value, slot, error_)) {
    out.commit();
    return;
  }
  ZLOG_ERROR(kServerSentEventTarget, "server sent event parser error for line '" + std::string(line) + "': " + error_);
}

void ServerSentEventParser::skip_overlong() {
  ZLOG_ERROR(kServerSentEventTarget, "server sent event parser error: a line longer than " +
                                         std::to_string(max_line_bytes_) + " bytes was skipped");
  pending_.clear();
  skipping_ = true;
}

std::vector<ServerSentEventChunk> ServerSentEventParser::parse_server_sent_events(std::string_view piece) {
  // A record needs a line feed of this piece to end its line: with room for
  // that many from the start, the list never moves its records as it grows,
  // and room never written takes no memory pages.
  ServerSentEventBatch batch;
  batch.slots_.reserve(static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n')));
  parse_server_sent_events(piece, batch);
  batch.slots_.resize(batch.size_);
  return std::move(batch.slots_);
}

void ServerSentEventParser::parse_server_sent_events(std::string_view piece, ServerSentEventBatch& out) {
  out.clear();
  std::size_t pos = 0;
  // The rest of an over-long line is dropped up to its line feed.
  if (skipping_) {
    const void* lf = std::memchr(piece.data(), '\n', piece.size());
    if (!lf) return;
    pos = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data()) + 1;
    skipping_ = false;
  }
  // A line that began in an earlier piece: complete it first.
  if (!pending_.empty()) {
    const void* lf = std::memchr(piece.data() + pos, '\n', piece.size() - pos);
    if (!lf) {
      std::string_view rest = piece.substr(pos);
      if (pending_.size() + rest.size() > max_line_bytes_)
        skip_overlong();
      else
        pending_.append(rest);
      return;
    }
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data());
    if (pending_.size() + (end - pos) > max_line_bytes_) {
      ZLOG_ERROR(kServerSentEventTarget, "server sent event parser error: a line longer than " +
                                             std::to_string(max_line_bytes_) + " bytes was skipped");
    } else {
      pending_.append(piece.data() + pos, end - pos);
      handle_line(pending_, out);
    }
    pending_.clear();
    // The buffer goes back to the caller's list, for the next long line.
    if (pending_.capacity() > out.line_.capacity()) pending_.swap(out.line_);
    pos = end + 1;
  }
  // Whole lines inside this piece are read in place.
  while (pos < piece.size()) {
    const void* lf = std::memchr(piece.data() + pos, '\n', piece.size() - pos);
    if (!lf) break;
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data());
    if (end - pos > max_line_bytes_) {
      ZLOG_ERROR(kServerSentEventTarget, "server sent event parser error: a line longer than " +
                                             std::to_string(max_line_bytes_) + " bytes was skipped");
    } else {
      handle_line(piece.substr(pos, end - pos), out);
    }
    pos = end + 1;
  }
  if (pos < piece.size()) {
    std::string_view rest = piece.substr(pos);
    if (rest.size() > max_line_bytes_)
      skip_overlong();
    else {
      // A line that goes on in the next piece is held in the largest buffer
      // at hand, the caller's list keeping one from line to line.
      if (out.line_.capacity() > pending_.capacity()) pending_.swap(out.line_);
      pending_.assign(rest);
    }
  }
}

}  // namespace zorvi::api
