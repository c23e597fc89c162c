// libFuzzer target of the server-sent-event parser. The first byte of the
// input chooses piece sizes; the rest is the stream. Whatever the bytes and
// the split, the parser must not crash, must give the same records as when
// the stream comes in one piece (also into a list kept across pieces), and
// must hold no more than its line bound. The in-place reader of the records
// the service writes must agree with the full reader wherever it accepts a
// value (the whole input, and the value of each data line), also when it reads
// into a record that held another one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/log.h"
#include "src/api/server_sent_event.h"

// The harness keeps records out of standard output: a level test that lets
// Error records be built, and a sink that drops them.
namespace zlog {
bool enabled(Level level) noexcept { return level == Level::Error; }
void set_max_level(Level) noexcept {}
Level max_level() noexcept { return Level::Error; }
void set_capture_for_testing(Capture) {}
void write(Level, std::string_view, std::string_view message) noexcept {
  volatile std::size_t sink = message.size();
  (void)sink;
}
}  // namespace zlog

namespace {

void same_as_full_reader(std::string_view value) {
  using zorvi::api::ServerSentEventChunk;
  std::string error;
  const std::optional<ServerSentEventChunk> full = zorvi::api::decode_chunk(value, error);
  ServerSentEventChunk fresh;
  if (zorvi::api::decode_known_chunk(value, fresh) && (!full || fresh != *full)) __builtin_trap();
  // Into records that held something else.
  static const char* const kBefore[] = {
      R"({"type":"function_call","function_id":"i","function_name":"n","function_arguments":"a","item_id":"x"})",
      R"({"type":"content_block_delta","item_id":"msg","delta":{"type":"text","text":"some earlier text"}})",
  };
  for (const char* before : kBefore) {
    ServerSentEventChunk slot;
    if (!zorvi::api::decode_chunk_into(before, slot, error)) __builtin_trap();
    if (zorvi::api::decode_known_chunk(value, slot) && (!full || slot != *full)) __builtin_trap();
    if (!zorvi::api::decode_chunk_into(before, slot, error)) __builtin_trap();
    std::string into_error;
    const bool ok = zorvi::api::decode_chunk_into(value, slot, into_error);
    if (ok != full.has_value() || (ok && slot != *full)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  same_as_full_reader(stream);
  for (std::size_t pos = 0; pos < stream.size();) {
    std::size_t lf = stream.find('\n', pos);
    std::string_view line = stream.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (line.substr(0, 5) == "data:") {
      line.remove_prefix(5);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      same_as_full_reader(line);
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }

  constexpr std::size_t kBound = 64;
  zorvi::api::ServerSentEventParser whole(kBound), split(kBound), kept(kBound);
  std::vector<zorvi::api::ServerSentEventChunk> a = whole.parse_server_sent_events(stream);
  std::vector<zorvi::api::ServerSentEventChunk> b, c;
  static zorvi::api::ServerSentEventBatch batch;  // kept across inputs too
  for (std::size_t i = 0; i < stream.size(); i += step) {
    auto got = split.parse_server_sent_events(stream.substr(i, step));
    b.insert(b.end(), got.begin(), got.end());
    if (split.pending().size() > kBound) __builtin_trap();
    kept.parse_server_sent_events(stream.substr(i, step), batch);
    c.insert(c.end(), batch.begin(), batch.end());
  }
  if (a != b || a != c) __builtin_trap();
  return 0;
}
