/*
 * Turns one JSON value into a chunk record or an error message. RecordReader checks the size,
 * looks at the opening bracket and sends the value to the method for that record and form; a delta
 * inside a chunk comes back through the same dispatch. The methods share one cursor, which holds
 * both the position and the failure, so a false result is passed up without reading further
 * values. The message is copied out once, at the end.
 */
#include "src/api/chunk_reader.h"

#include <algorithm>

#include "src/api/json_cursor.h"

namespace zorvi::api {

namespace {

constexpr const char* kChunkName = "struct ServerSentEventChunk";
constexpr const char* kDeltaName = "struct ContentDelta";

// The two record shapes, each as an object (members by name, others skipped,
// none twice) or as an array (members in order, missing ones at the end
// absent), read over a JSON cursor.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : in_(text, kMaxChunkDepth) {}

  // Fills `chunk` in place: texts keep their buffers.
  bool read(ServerSentEventChunk& chunk, std::string& error) {
    if (in_.text().size() > kMaxChunkBytes) {
      error = "value longer than " + std::to_string(kMaxChunkBytes) + " bytes at line 1 column 0";
      return false;
    }
    if (read_struct(&chunk, nullptr) && in_.end()) return true;
    error = in_.failure();
    return false;
  }

 private:
  // null() gives 0 when the value is something else, 1 for a null it consumed and -1 for a broken
  // one, whose error is already recorded. An existing delta is reused so that its strings keep
  // their buffers.
  bool read_optional_delta(std::optional<ContentDelta>& out) {
    if (const int n = in_.null()) {
      if (n > 0) out.reset();
      return n > 0;
    }
    if (!out) out.emplace();
    return read_struct(nullptr, &*out);
  }

  // Exactly one of `chunk`, `delta` is set.
  bool read_struct(ServerSentEventChunk* chunk, ContentDelta* delta) {
    int c = in_.whitespace();
    if (c < 0) return in_.peek_error("EOF while parsing a value");
    bool ok;
    if (c == '[' || c == '{') {
      ok = in_.enter();
      if (ok) {
        if (c == '[') {
          ok = chunk ? chunk_seq(*chunk) : delta_seq(*delta);
          // The closing bracket is tried even after a failure, because consuming it moves the
          // position that fix_position then records. For `{}` the missing type is found at the
          // brace, end_map steps over it, and the message says column 2.
          ok = in_.end_seq(ok) && ok;
        } else {
          ok = chunk ? chunk_map(*chunk) : delta_map(*delta);
          ok = in_.end_map(ok) && ok;
        }
        in_.leave();
      }
    } else {
      ok = in_.invalid_type(chunk ? kChunkName : kDeltaName);
    }
    if (!ok) in_.fix_position();
    return ok;
  }

  bool chunk_map(ServerSentEventChunk& chunk) {
    static constexpr std::string_view kFields[] = {"type",        "delta",  "function_name", "function_arguments",
                                                   "function_id", "item_id"};
    bool seen[6] = {};
    bool first = true;
    std::string_view key;
    for (;;) {
      int r = in_.next_key(first, key);
      if (r < 0) return false;
      if (r == 0) break;
      // The field is settled before the value is read, since reading a nested delta may overwrite
      // the buffer `key` points into.
      int field = -1;
      switch (key.size()) {  // the six names differ in length
        case 4: field = 0; break;
        case 5: field = 1; break;
        case 13: field = 2; break;
        case 18: field = 3; break;
        case 11: field = 4; break;
        case 7: field = 5; break;
      }
      // The length only picks a candidate: "text" has 4 bytes like "type", fails this comparison
      // and is skipped as an unknown member.
      if (field >= 0 && key != kFields[field]) field = -1;
      if (field >= 0 && seen[field]) return in_.custom("duplicate field `" + std::string(kFields[field]) + "`");
      if (!in_.object_colon()) return false;
      bool ok = true;
      switch (field) {
        case 0: ok = in_.read_string(chunk.type); break;
        case 1: ok = read_optional_delta(chunk.delta); break;
        case 2: ok = in_.read_optional_string(chunk.function_name); break;
        case 3: ok = in_.read_optional_string(chunk.function_arguments); break;
        case 4: ok = in_.read_optional_string(chunk.function_id); break;
        case 5: ok = in_.read_optional_string(chunk.item_id); break;
        default: ok = in_.skip_value(); break;
      }
      if (!ok) return false;
      if (field >= 0) seen[field] = true;
    }
    if (!seen[0]) return in_.custom("missing field `type`");
    // The record may still hold the previous value's members, so those not seen here have to be
    // emptied.
    if (!seen[1]) chunk.delta.reset();
    if (!seen[2]) chunk.function_name.reset();
    if (!seen[3]) chunk.function_arguments.reset();
    if (!seen[4]) chunk.function_id.reset();
    if (!seen[5]) chunk.item_id.reset();
    return true;
  }

  bool delta_map(ContentDelta& delta) {
    bool seen[2] = {};
    bool first = true;
    std::string_view key;
    for (;;) {
      int r = in_.next_key(first, key);
      if (r < 0) return false;
      if (r == 0) {
        if (!seen[0]) delta.type.clear();
        if (!seen[1]) delta.text.clear();
        return true;
      }
      int field = key == "type" ? 0 : key == "text" ? 1 : -1;
      if (field >= 0 && seen[field])
        return in_.custom(std::string("duplicate field `") + (field ? "text" : "type") + "`");
      if (!in_.object_colon()) return false;
      bool ok = field == 0 ? in_.read_string(delta.type) : field == 1 ? in_.read_string(delta.text) : in_.skip_value();
      if (!ok) return false;
      if (field >= 0) seen[field] = true;
    }
  }

  // The type is required; the other five may be cut off at the end. After six elements this
  // returns with the list still open, and end_seq reports anything but the closing bracket.
  bool chunk_seq(ServerSentEventChunk& chunk) {
    bool first = true;
    int r = in_.next_element(first);
    if (r < 0) return false;
    if (r == 0) return in_.custom(std::string("invalid length 0, expected ") + kChunkName + " with 6 elements");
    if (!in_.read_string(chunk.type)) return false;
    std::optional<std::string>* strings[] = {&chunk.function_name, &chunk.function_arguments, &chunk.function_id,
                                             &chunk.item_id};
    for (int f = 1; f < 6; ++f) {
      r = in_.next_element(first);
      if (r < 0) return false;
      if (r == 0) {  // values missing at the end are absent
        if (f == 1) chunk.delta.reset();
        // `strings` starts at field 2, hence g - 2. For `["a"]` the list ends at f = 1: the delta
        // is reset above and g runs from 2 to 5 over all four strings.
        for (int g = std::max(f, 2); g < 6; ++g) strings[g - 2]->reset();
        return true;
      }
      bool ok = f == 1 ? read_optional_delta(chunk.delta) : in_.read_optional_string(*strings[f - 2]);
      if (!ok) return false;
    }
    return true;
  }

  bool delta_seq(ContentDelta& delta) {
    bool first = true;
    // Cleared first so that a short list can return early; `[]` is a valid delta with two empty
    // texts.
    delta.type.clear();
    delta.text.clear();
    for (std::string* field : {&delta.type, &delta.text}) {
      int r = in_.next_element(first);
      if (r < 0) return false;
      if (r == 0) return true;
      if (!in_.read_string(*field)) return false;
    }
    return true;
  }

  JsonCursor in_;
};

}  // namespace

std::optional<ServerSentEventChunk> decode_chunk(std::string_view value, std::string& error) {
  ServerSentEventChunk chunk;
  if (!RecordReader(value).read(chunk, error)) return std::nullopt;
  return chunk;
}

bool decode_chunk_into(std::string_view value, ServerSentEventChunk& out, std::string& error) {
  return RecordReader(value).read(out, error);
}

}  // namespace zorvi::api
