// The native side alone: from the stand-in's write to the chunk handler, for
// one stream of timed records (see the "timed" step of the suggestion stand-in).
//
//   stream_latency <stand-in URL>     prints: records p50_ms p99_ms max_ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "src/services/content_suggestions_service.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stream_latency <stand-in URL>\n");
    return 2;
  }
  const std::string url = argv[1];
  std::vector<double> latencies;
  zorvi::services::StreamOptions options;
  options.make_client = [&] { return zorvi::api::ZorviClient(url); };
  zorvi::services::stream_content_suggestions(
      shell::Json::array(), std::nullopt, "bench", "bench",
      [&](zorvi::api::ServerSentEventChunk chunk, std::string&) {
        if (chunk.type != "markdown_delta" || !chunk.delta) return;
        using namespace std::chrono;
        const double now = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
        latencies.push_back(now - std::stod(chunk.delta->text));
      },
      options);
  if (latencies.empty()) return 1;
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p / 100 * latencies.size()))];
  };
  std::printf("%zu %.2f %.2f %.2f\n", latencies.size(), pct(50), pct(99), latencies.back());
  return 0;
}
