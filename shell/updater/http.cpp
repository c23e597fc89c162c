/*
 * Fetches one URL per call with a blocking libcurl transfer, and holds the separate check of which
 * URLs may be fetched, which http_get does not make itself. During the transfer curl hands each
 * chunk to on_write, which enforces the cap and passes 2xx data to the caller's callbacks; other
 * bodies are collected for the response. A Transfer on http_get's stack carries the state between
 * the two. When a callback stops the transfer, the reason is stored there, and http_get turns it
 * into an Error once curl has returned.
 */
#include "shell/updater/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "shell/core/address.h"
#include "shell/core/error.h"
#include "shell/core/http_policy.h"

namespace shell::updater {

namespace {

// The flag lets several threads make their first request at once while curl's global set-up still
// runs a single time.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one request, reached by on_write through curl's user pointer. The pointers are
// borrowed from http_get's frame, which outlives the transfer because curl_easy_perform blocks.
// over_cap and callback_error keep the real reason for a stop, since curl itself reports just a
// write error.
struct Transfer {
  CURL* curl = nullptr;
  const HttpLimits* limits = nullptr;
  const HttpProgress* progress = nullptr;
  std::string body;
  std::uint64_t received = 0;
  bool started = false;
  bool success_status = false;
  bool over_cap = false;
  std::string callback_error;
};

bool status_is_success(long status) { return status >= 200 && status < 300; }

// Called when the first byte of the body arrives (or when an empty body ends).
bool begin_body(Transfer& t) {
  // on_write calls this for each chunk, so later calls must pass straight through; otherwise
  // on_start would run again.
  if (t.started) return true;
  t.started = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  t.success_status = status_is_success(status);
  // curl gives -1 when the server announced no length. That becomes nullopt for on_start, while an
  // announced 0 is passed on as 0.
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.limits->max_bytes && length > 0 && static_cast<std::uint64_t>(length) > t.limits->max_bytes) {
    t.over_cap = true;
    return false;
  }
  if (t.success_status && t.progress->on_start) {
    // An exception must not unwind through curl's C frames, so its text is kept and thrown again
    // by http_get.
    try {
      t.progress->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                       : std::nullopt);
    } catch (const std::exception& e) {
      t.callback_error = e.what();
      return false;
    }
  }
  return true;
}

// Returning a count other than `n` tells curl to abort the transfer; the 0 returns below rely on
// that.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!begin_body(t)) return 0;
  // Counts what really arrives, which also covers answers without an announced length. With a cap
  // of 100 and 90 received, a chunk of 20 makes 110 and is dropped whole.
  if (t.limits->max_bytes && t.received + n > t.limits->max_bytes) {
    t.over_cap = true;
    return 0;
  }
  t.received += n;
  // The body of a failed status, such as a 404 page, goes to `body` even when a sink is set, so it
  // never mixes with the download.
  const bool sunk = t.success_status && t.progress->sink;
  if (!sunk) t.body.append(data, n);
  try {
    if (sunk) t.progress->sink(std::string_view(data, n));
    if (t.success_status && t.progress->on_chunk) t.progress->on_chunk(n);
  } catch (const std::exception& e) {
    t.callback_error = e.what();
    return 0;
  }
  return n;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool url_allowed(const std::string& url, bool allow_loopback_http) {
  global_init();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h(curl_url(), &curl_url_cleanup);
  if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(h.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  std::string s = lower(scheme);
  curl_free(scheme);
  if (s == "https") return true;
  if (s != "http" || !allow_loopback_http) return false;
  char* host = nullptr;
  if (curl_url_get(h.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  std::string hs = host;
  curl_free(host);
  return hs == "127.0.0.1";
}

HttpResponse http_get(const std::string& url, const std::vector<std::string>& headers, const HttpLimits& limits,
                      const HttpProgress& progress) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw Error("failed to create an HTTP client");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
  for (const auto& h : headers) {
    // A line break inside a value would end the header and begin another one in the request. All
    // control characters are refused, tabs included.
    if (std::any_of(h.begin(), h.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
      throw Error("invalid HTTP header value");
    curl_slist* next = curl_slist_append(list.get(), h.c_str());
    // On failure curl_slist_append leaves the old list as it was, and `list` still owns and frees
    // it.
    if (!next) throw Error("failed to build the HTTP request");
    (void)list.release();  // the list now starts at `next`
    // Without the release above, reset would free the old list, whose nodes are still part of the
    // one starting at `next`.
    list.reset(next);
  }

  Transfer t;
  t.curl = curl.get();
  t.limits = &limits;
  t.progress = &progress;
  char error[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keep the path exactly as configured ("releases//latest.json").
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  shell::apply_transport_policy(c);
  // curl keeps the pointer and does not copy the list, so `list` has to live until the transfer is
  // over.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  if (limits.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  if (limits.idle_timeout.count() > 0) {
    // A limit of 0 would switch curl's speed check off, so at least 1 byte per second is set. With
    // the defaults, an average below 1 byte per second over 120 seconds ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, limits.min_bytes_per_second));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idle_timeout.count()));
  }
  // Lets curl refuse an announced length above the cap by itself; on_write still counts the bytes
  // for answers that announce none.
  if (limits.max_bytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));

  CURLcode rc = curl_easy_perform(c);
  // The stored reasons are tested before `rc`, because a stop from on_write shows up there as a
  // plain write error and would hide the cause.
  if (!t.callback_error.empty()) throw Error(t.callback_error);
  if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED)
    throw Error("the response is larger than the limit of " + std::to_string(limits.max_bytes) + " bytes");
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error[0]) text += std::string(": ") + error;
    // A signed download address may carry a token in its query: the text names
    // the address without query and fragment, as the log does.
    throw Error("error sending request for url (" + std::string(without_query_and_fragment(url)) + "): " + text);
  }
  // An empty body never reaches on_write, so the start is reported here and on_start still runs
  // for an empty 2xx answer.
  if (!t.started) {
    if (!begin_body(t)) {
      if (!t.callback_error.empty()) throw Error(t.callback_error);
      throw Error("the response is larger than the limit of " + std::to_string(limits.max_bytes) + " bytes");
    }
  }
  HttpResponse r;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  r.body = std::move(t.body);
  return r;
}

std::string status_text(long status) {
  static const std::pair<long, const char*> reasons[] = {{200, "OK"},
                                                         {204, "No Content"},
                                                         {301, "Moved Permanently"},
                                                         {302, "Found"},
                                                         {304, "Not Modified"},
                                                         {400, "Bad Request"},
                                                         {401, "Unauthorized"},
                                                         {403, "Forbidden"},
                                                         {404, "Not Found"},
                                                         {408, "Request Timeout"},
                                                         {410, "Gone"},
                                                         {429, "Too Many Requests"},
                                                         {500, "Internal Server Error"},
                                                         {502, "Bad Gateway"},
                                                         {503, "Service Unavailable"},
                                                         {504, "Gateway Timeout"}};
  // Codes not in the table fall through to the bare number: 404 gives "404 Not Found", 418 gives
  // "418".
  for (const auto& [code, reason] : reasons) {
    if (code == status) return std::to_string(status) + " " + reason;
  }
  return std::to_string(status);
}

}  // namespace shell::updater
