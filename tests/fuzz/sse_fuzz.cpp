// libFuzzer target of the server-sent-event parser. The first byte of the
// input chooses piece sizes; the rest is the stream. Whatever the bytes and
// the split, the parser must not crash, must give the same records as when
// the stream comes in one piece, and must hold no more than its line bound.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/log/log.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string error;
  (void)zorvi::api::decode_chunk(stream, error);

  constexpr std::size_t kBound = 64;
  zorvi::api::ServerSentEventParser whole(kBound), split(kBound);
  std::vector<zorvi::api::ServerSentEventChunk> a = whole.parse_server_sent_events(stream);
  std::vector<zorvi::api::ServerSentEventChunk> b;
  for (std::size_t i = 0; i < stream.size(); i += step) {
    auto got = split.parse_server_sent_events(stream.substr(i, step));
    b.insert(b.end(), got.begin(), got.end());
    if (split.pending().size() > kBound) __builtin_trap();
  }
  if (a != b) __builtin_trap();
  return 0;
}
