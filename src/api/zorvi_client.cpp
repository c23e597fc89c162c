/*
 * Posts a message request through libcurl's multi interface and hands back the answer's body piece
 * by piece. generate_message_stream checks the address and token, sets up a Transfer and pumps it
 * until the response head is in, throwing unless the status is 2xx. The Transfer then passes to a
 * ResponseStream, whose next() pumps the same transfer for more body. No thread runs in between:
 * the request moves only while one of these calls is pumping, and curl's callbacks fill the
 * Transfer from inside that call.
 */
#include "src/api/zorvi_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "context_settings.h"
#include "shell/core/http_policy.h"
#include "shell/core/log.h"

namespace zorvi::api {

namespace {

constexpr const char* kSendFailed = "Failed to send Zorvi stream request";

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The same value with the members of every object in ascending byte order.
nlohmann::json sorted(const shell::Json& value) {
  switch (value.type()) {
    case shell::Json::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      // nlohmann::json keeps object members in a map ordered by key, so inserting them is what
      // sorts them.
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = sorted(it.value());
      return out;
    }
    case shell::Json::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& element : value) out.push_back(sorted(element));
      return out;
    }
    // Scalars cross from one JSON type to the other through their text form.
    default: return nlohmann::json::parse(value.dump());
  }
}

std::string compact(const nlohmann::json& value) {
  // No indentation, non-ASCII left as it is, and invalid UTF-8 replaced with U+FFFD where the
  // default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Refuses CR and LF among other control characters, so a value cannot end its header line early.
// Tab and bytes from 0x80 up pass, as does an empty value.
bool header_value_allowed(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// Plain http only to the loopback address, and never in a release build.
std::optional<std::string> check_base_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return "out of memory";
  std::optional<std::string> problem;
  // The flag lets curl parse schemes it does not support, so that they reach the "unsupported URL
  // scheme" message below.
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    problem = std::string("invalid URL: ") + curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(handle, CURLUPART_HOST, &host, 0);
    // Copied into strings because curl allocated both parts and they are freed right after.
    std::string s = scheme ? scheme : "", h = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    if (s == "https") {
    } else if (s == "http") {
#if defined(ZORVI_BUILD_RELEASE)
      problem = "plain http is not allowed";
#else
      // The host is compared as text, so "localhost" is refused too.
      if (h != "127.0.0.1") problem = "plain http is allowed only to 127.0.0.1";
#endif
    } else {
      problem = "unsupported URL scheme " + s;
    }
  }
  curl_url_cleanup(handle);
  return problem;
}

}  // namespace

std::string status_text(long code) {
  static const std::map<long, const char*> kPhrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A code not in the table still gives a text: 404 becomes "404 Not Found", while 299 gets the
  // unknown-status wording after its number.
  auto it = kPhrases.find(code);
  return std::to_string(code) + " " + (it != kPhrases.end() ? it->second : "<unknown status code>");
}

// The three members are joined by hand to fix their order as model, messages, tools, while objects
// inside them are sorted. Absent tools are sent as null, not left out.
std::string request_body(const ZorviMessageRequest& request) {
  std::string out = "{\"model\":";
  out += compact(nlohmann::json(request.model));
  out += ",\"messages\":";
  out += compact(sorted(request.messages));
  out += ",\"tools\":";
  out += request.tools ? compact(sorted(*request.tools)) : "null";
  out += '}';
  return out;
}

std::string debug_rendering(const ZorviMessageRequest& request) {
  std::string out = "ZorviMessageRequest { model: " + compact(nlohmann::json(request.model));
  out += ", messages: " + shell::to_json_text(request.messages);
  out += ", tools: ";
  out += request.tools ? "Some(" + shell::to_json_text(*request.tools) + ")" : "None";
  out += " }";
  return out;
}

// Works byte by byte, so "a/b" becomes "a%2Fb" and stays one segment. A percent sign is escaped as
// well, which means that text already encoded would be encoded twice.
std::string encode_path_segment(std::string_view segment) {
  static constexpr std::string_view kSafe = "-._~!$&'()*+,;=:@";
  // A plain ".." would be resolved as a step up the path, so a segment of dots alone is escaped;
  // "v1.5" keeps its dot.
  const bool only_dots = !segment.empty() && segment.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  for (unsigned char c : segment) {
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                kSafe.find(static_cast<char>(c)) != std::string_view::npos;
    if (c == '.' && only_dots) safe = false;
    if (safe) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string configured_base_url() {
#if defined(ZORVI_BUILD_TEST)
  // An empty variable counts as unset.
  if (const char* v = std::getenv("ZORVI_PRODUCT_API_URL"); v && *v) return v;
#endif
  return ZORVI_SETTING_PRODUCT_API_URL;
}

// ---------------------------------------------------------------------------

struct ResponseStream::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // curl reads the request from this buffer without copying it, so it must stay unchanged while
  // the transfer runs.
  std::string body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::chrono::milliseconds idle_timeout{};

  // Body bytes received but not yet taken by next(), oldest first.
  std::deque<std::string> pieces;
  bool head_done = false;
  long status = 0;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // Tells our own idle limit from a timeout reported by curl, since both leave the same result
  // code.
  bool failed_idle = false;
  bool reported_end = false;

  ~Transfer() {
    // The easy handle leaves the multi handle before either is cleaned up, and the header list
    // goes last because the easy handle refers to it until then.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    // curl passes one header line per call, not null-terminated; the blank line closes a head.
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200) {  // an interim 1xx head is not the answer
        self->head_done = true;
        self->status = code;
      }
    }
    return n;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Copied because curl's buffer is valid only during the call. Pieces are cut wherever the data
    // arrived, not at line ends, and none is empty.
    if (n) self->pieces.emplace_back(data, n);
    // Returning any other count would make curl abort the transfer.
    return n;
  }

  std::string error_text() const {
    std::string text = curl_easy_strerror(result);
    if (error_buffer[0]) text += std::string(" (") + error_buffer + ")";
    return text;
  }

  // Drives the transfer until `ready()` holds or it has finished.
  template <typename Ready>
  void pump(Ready ready) {
    // The idle clock starts afresh with each pump, so time the caller spends between two next()
    // calls does not count against the limit.
    auto last_activity = std::chrono::steady_clock::now();
    std::size_t seen = pieces.size();
    bool head_seen = head_done;
    while (!ready() && !finished) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      // The end of the transfer and its result are learned from curl's message queue, not from
      // `running`.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          finished = true;
          result = msg->data.result;
        }
      }
      // Tested before the clock, so data that arrived in this round wins over an expired limit.
      if (ready() || finished) break;
      auto now = std::chrono::steady_clock::now();
      // Progress means a new body piece or a completed head. Connecting, or header lines without
      // the closing blank one, do not restart the clock.
      if (pieces.size() != seen || head_done != head_seen) {
        seen = pieces.size();
        head_seen = head_done;
        last_activity = now;
      }
      if (now - last_activity >= idle_timeout) {
        finished = true;
        failed_idle = true;
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(idle_timeout - (now - last_activity));
      // The cast drops fractions of a millisecond, so one is added to avoid waking just short of
      // the limit: 250.4 ms left waits 251. The wait is capped at one second, and socket activity
      // ends it sooner.
      int wait = static_cast<int>(std::min<long long>(remaining.count() + 1, 1000));
      curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
  }
};

// These members are defined here because destroying the unique_ptr needs the complete Transfer
// type.
ResponseStream::ResponseStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
ResponseStream::ResponseStream(ResponseStream&&) noexcept = default;
ResponseStream& ResponseStream::operator=(ResponseStream&&) noexcept = default;
ResponseStream::~ResponseStream() = default;

long ResponseStream::status() const { return transfer_ ? transfer_->status : 0; }

// Yields the pieces in order, then a single error item if the transfer failed, and from then on
// default items. Blocks until there is something to return.
BodyItem ResponseStream::next() {
  if (!transfer_ || transfer_->reported_end) return {};
  Transfer& t = *transfer_;
  // Returns at once while pieces are queued, so bytes received before a failure are delivered
  // ahead of its error.
  t.pump([&] { return !t.pieces.empty(); });
  if (!t.pieces.empty()) {
    BodyItem item{BodyItem::Kind::Bytes, std::move(t.pieces.front()), {}};
    t.pieces.pop_front();
    return item;
  }
  // Set before the result is looked at, so a failure is reported once.
  t.reported_end = true;
  if (t.result == CURLE_OK) return {};
  BodyItem item{BodyItem::Kind::Error, {}, {}};
  if (t.failed_idle) {
    item.error =
        "ReadError { kind: Timeout, message: \"no data for " + std::to_string(t.idle_timeout.count() / 1000) + " s\" }";
  } else {
    item.error =
        "ReadError { code: " + std::to_string(static_cast<int>(t.result)) + ", message: \"" + t.error_text() + "\" }";
  }
  return item;
}

// ---------------------------------------------------------------------------

ZorviClient ZorviClient::create() { return ZorviClient(configured_base_url()); }

// The address is not checked here; a bad one shows up as an exception from
// generate_message_stream.
ZorviClient::ZorviClient(std::string base_url, ClientLimits limits) : base_url_(std::move(base_url)), limits_(limits) {
  ZLOG_DEBUG(kZorviClientTarget, "[ZorviClient::new] Base URL: " + base_url_);
  global_init();
}

ResponseStream ZorviClient::generate_message_stream(const ZorviMessageRequest& request,
                                                    const std::string& access_token) {
  ZLOG_DEBUG(kZorviClientTarget, "[generate_message_stream] Request: " + debug_rendering(request));
  const std::string url = base_url_ + std::string(kMessagesPath) + encode_path_segment(request.model);
  ZLOG_DEBUG(kZorviClientTarget, "[generate_message_stream] URL: " + url);

  if (auto problem = check_base_url(base_url_)) throw shell::Error(kSendFailed, *problem);
  if (!header_value_allowed(access_token))
    throw shell::Error(kSendFailed, "invalid HTTP header value for authorization");

  // On the heap because curl keeps raw pointers into it, which must hold when the owning pointer
  // moves into the stream. Any throw below releases it with its handles.
  auto t = std::make_unique<ResponseStream::Transfer>();
  t->idle_timeout = limits_.idle_timeout;
  t->body = request_body(request);
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) throw shell::Error(kSendFailed, "the HTTP client could not be set up");

  const std::string authorization = "authorization: Bearer " + access_token;
  for (const char* h : {"content-type: application/json", "accept: text/event-stream", authorization.c_str(),
                        "Expect:"}) {  // "Expect:" only stops curl from adding its own
    // On failure the append returns null and leaves the old list alone, so the result is checked
    // before it replaces the list the Transfer frees. The strings are copied, so `authorization`
    // may be a local.
    curl_slist* next = curl_slist_append(t->headers, h);
    if (!next) throw shell::Error(kSendFailed, "out of memory");
    t->headers = next;
  }

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  shell::apply_transport_policy(e);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT answer is not the answer
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // Only the pointer is stored, hence the body living in the Transfer; the size is passed so curl
  // need not look for a terminator.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ResponseStream::Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &ResponseStream::Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) throw shell::Error(kSendFailed, "the request could not start");

  ResponseStream::Transfer& tr = *t;
  // Body bytes that arrive along with the head stay queued for the first next().
  tr.pump([&] { return tr.head_done; });
  if (!tr.head_done) {
    // Tested first because the idle limit also sets `result`, and would otherwise give curl's
    // general timeout text.
    if (tr.failed_idle)
      throw shell::Error(kSendFailed, "no answer within " + std::to_string(limits_.idle_timeout.count() / 1000) + " s");
    if (tr.result != CURLE_OK) throw shell::Error(kSendFailed, tr.error_text());
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &tr.status);  // finished without a blank line
    tr.head_done = true;
  }
  // Redirect answers that get this far fail too. The error carries just the status text, without
  // the send-failed message, and any body received is dropped.
  if (tr.status < 200 || tr.status > 299) {
    std::string text = status_text(tr.status);
    ZLOG_ERROR(kZorviClientTarget, "Zorvi stream request failed with status " + text);
    throw shell::Error(text);
  }
  return ResponseStream(std::move(t));
}

}  // namespace zorvi::api
