#pragma once
// The updater's HTTP GET over libcurl: TLS verification on, no redirects
// followed, no retries, only the protocols the build allows, a size cap and
// time limits. The body is kept in memory, or handed to a sink as it comes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::updater {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{30'000};
  // Fewer than `min_bytes_per_second` received per second, on average, for
  // this long ends the transfer (with the default of one byte: nothing
  // received for this long).
  std::chrono::seconds idle_timeout{120};
  long min_bytes_per_second = 1;
  // The whole transfer; zero for no limit.
  std::chrono::milliseconds total_timeout{0};
  std::size_t max_bytes = 0;  // zero for no cap
};

struct HttpProgress {
  // Once, when a 2xx body begins: the announced length, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // For each received chunk of a 2xx body.
  std::function<void(std::size_t chunk_length)> on_chunk;
  // When set, each chunk of a 2xx body goes here (before on_chunk) and the
  // answer's body stays empty; a throw ends the transfer with its message.
  std::function<void(std::string_view chunk)> sink;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Throws shell::Error with curl's description when the transfer fails
// (connection refused, time-out, body over the cap, ...). A response with any
// status is returned.
HttpResponse http_get(const std::string& url, const std::vector<std::string>& headers, const HttpLimits& limits,
                      const HttpProgress& progress = {});

// Whether this build may fetch `url`: https always; plain http only to
// 127.0.0.1 in local and test builds. `allow_loopback_http` is false in
// release builds.
bool url_allowed(const std::string& url, bool allow_loopback_http);

// "404 Not Found"; the bare number for codes without a known reason.
std::string status_text(long status);

}  // namespace shell::updater
