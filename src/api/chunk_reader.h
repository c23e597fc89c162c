#pragma once
// The records of the suggestion service's event stream and the reader of one
// data value. The reader words its failures (and their positions) the way the
// service's own JSON tooling does, so log lines read the same on both sides.
// In parts: json_scan.h (byte scanning), json_cursor.* (the JSON grammar and
// its error wording), chunk_reader.cpp (the two record shapes) and
// chunk_fast_path.cpp (decode_known_chunk).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvi::api {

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
// message, e.g. "missing field `type` at line 1 column 2". Values nested more
// than kMaxChunkDepth deep or longer than kMaxChunkBytes fail.
inline constexpr std::size_t kMaxChunkDepth = 128;
inline constexpr std::size_t kMaxChunkBytes = std::size_t{16} << 20;
std::optional<ServerSentEventChunk> decode_chunk(std::string_view value, std::string& error);

// The same into `out`, whose texts keep their buffers. On failure `out` holds
// no meaningful record.
bool decode_chunk_into(std::string_view value, ServerSentEventChunk& out, std::string& error);

// The records as the service writes them, read in place into `out`: first
// the two that carry the streamed text, matched by their literal beginnings
// ({"type":"markdown_delta","delta":{"type":"text","text":…}} and the same with
// "content_block_delta" and an "item_id" before the delta), then any record
// written compactly with only its own member names. Returns false, with `out`
// unspecified, for anything else, which decode_chunk_into then reads; where
// this accepts a value both give the same record.
bool decode_known_chunk(std::string_view value, ServerSentEventChunk& out);

}  // namespace zorvi::api
