// The fast path of the stream's records: the shapes the service writes, read
// in place without the full reader's bookkeeping. It only ever accepts; a value
// it does not accept goes to the full reader (chunk_reader.cpp), so its
// failures are worded once, there.
//
// Invariants, each of which the tests and the fuzz target hold it to:
// - Where it accepts a value, the record equals the full reader's. So it
//   accepts only what the full reader reads the same way: no blanks, no member
//   named with an escape, no other names, no member twice, no value of another
//   type; every such case returns false.
// - Every member of the record is written, or reset when absent, so nothing of
//   the record the slot held before stays.
// - It reads the texts with the cursor's own string reader, so escapes,
//   surrogates and control bytes are judged exactly as the full reader does.
// - It never reads past the value: every literal is compared against the
//   bytes left.
#include "src/api/chunk_reader.h"
#include "src/api/json_cursor.h"

namespace zorvi::api {

namespace {

class FastPath {
 public:
  explicit FastPath(std::string_view text) : in_(text, kMaxChunkDepth) {}

  // The two records the service streams text in, matched by their literal
  // beginnings.
  bool read_known(ServerSentEventChunk& chunk) {
    static constexpr std::string_view kTextRecord = R"({"type":"markdown_delta","delta":{"type":"text","text":")";
    static constexpr std::string_view kItemRecord = R"({"type":"content_block_delta","item_id":")";
    static constexpr std::string_view kItemDelta = R"(,"delta":{"type":"text","text":")";
    // Both begin {"type":" and differ at the next byte.
    const std::string_view s = in_.text();
    const char kind = s.size() > 9 ? s[9] : '\0';
    if (kind == 'm' && in_.literal(kTextRecord)) {
      set(chunk.type, "markdown_delta");
      chunk.item_id.reset();
    } else if (kind == 'c' && in_.literal(kItemRecord)) {
      set(chunk.type, "content_block_delta");
      if (!chunk.item_id) chunk.item_id.emplace();
      if (!in_.string_body(&*chunk.item_id) || !in_.literal(kItemDelta)) return false;
    } else {
      return false;
    }
    if (!chunk.delta) chunk.delta.emplace();
    set(chunk.delta->type, "text");
    // Trailing blanks are read as the full reader reads them: they end the value.
    if (!in_.string_body(&chunk.delta->text) || !in_.literal("}}") || in_.whitespace() >= 0) return false;
    chunk.function_name.reset();
    chunk.function_arguments.reset();
    chunk.function_id.reset();
    return true;
  }

  // Any record written compactly: members of the six names only, in any
  // order, each once; strings or null, and the delta an object of "type" and
  // "text". Anything else (blanks, other names, other values) is left to the
  // full reader.
  bool read_compact(ServerSentEventChunk& chunk) {
    if (!in_.literal("{\"")) return false;
    std::optional<std::string>* strings[] = {
        nullptr, nullptr, &chunk.function_name, &chunk.function_arguments, &chunk.function_id, &chunk.item_id};
    bool seen[6] = {};
    do {
      const int field = compact_key();
      // A member twice is the full reader's failure ("duplicate field").
      if (field < 0 || seen[field]) return false;
      seen[field] = true;
      if (field == 0) {
        if (!in_.literal("\"") || !in_.string_body(&chunk.type)) return false;
      } else if (field == 1) {
        if (in_.literal("null")) {
          chunk.delta.reset();
        } else {
          if (!chunk.delta) chunk.delta.emplace();
          if (!read_compact_delta(*chunk.delta)) return false;
        }
      } else {
        std::optional<std::string>& value = *strings[field];
        if (in_.literal("null")) {
          value.reset();
        } else {
          if (!in_.literal("\"")) return false;
          if (!value) value.emplace();
          if (!in_.string_body(&*value)) return false;
        }
      }
    } while (in_.literal(",\""));
    // "type" is the one member the full reader requires.
    if (!in_.literal("}") || !seen[0] || in_.whitespace() >= 0) return false;
    if (!seen[1]) chunk.delta.reset();
    for (int f = 2; f < 6; ++f)
      if (!seen[f]) strings[f]->reset();
    return true;
  }

 private:
  // A member name without escapes and its colon; the field's number, or -1.
  // The six names are told apart by their first letters, then compared whole
  // with their closing quote and colon (so a longer name that begins the same
  // is no match).
  int compact_key() {
    static constexpr std::string_view kKeys[] = {
        "type\":", "delta\":", "function_name\":", "function_arguments\":", "function_id\":", "item_id\":"};
    const std::string_view s = in_.text();
    const std::size_t i = in_.position();
    if (i >= s.size()) return -1;
    int field = -1;
    switch (s[i]) {
      case 't': field = 0; break;
      case 'd': field = 1; break;
      case 'i': field = 5; break;
      case 'f':
        if (s.size() - i > 9) {
          const char c = s[i + 9];
          field = c == 'n' ? 2 : c == 'a' ? 3 : c == 'i' ? 4 : -1;
        }
        break;
      default: break;
    }
    return field >= 0 && in_.literal(kKeys[field]) ? field : -1;
  }

  bool read_compact_delta(ContentDelta& delta) {
    if (in_.literal("{}")) {
      delta.type.clear();
      delta.text.clear();
      return true;
    }
    if (!in_.literal("{\"")) return false;
    bool seen[2] = {};
    do {
      int field = in_.literal("type\":\"") ? 0 : in_.literal("text\":\"") ? 1 : -1;
      if (field < 0 || seen[field]) return false;
      seen[field] = true;
      if (!in_.string_body(field ? &delta.text : &delta.type)) return false;
    } while (in_.literal(",\""));
    if (!in_.literal("}")) return false;
    if (!seen[0]) delta.type.clear();
    if (!seen[1]) delta.text.clear();
    return true;
  }

  // Assigns only when the text differs, so the buffer is kept.
  static void set(std::string& field, std::string_view text) {
    if (field != text) field.assign(text);
  }

  JsonCursor in_;
};

}  // namespace

bool decode_known_chunk(std::string_view value, ServerSentEventChunk& out) {
  if (value.size() > kMaxChunkBytes) return false;
  return FastPath(value).read_known(out) || FastPath(value).read_compact(out);
}

}  // namespace zorvi::api
