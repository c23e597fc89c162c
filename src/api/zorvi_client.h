#pragma once
// The client of the hosted suggestion service: posts one conversation to its
// streaming endpoint and hands the body of a successful answer back, unread,
// as byte pieces in the order they arrive.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/error.h"
#include "shell/core/json.h"

namespace zorvi::api {

inline constexpr std::string_view kZorviClientTarget = "zorvi_lib::api::zorvi_client";
inline constexpr std::string_view kMessagesPath = "/api/v1/suggestions/server_sent_events/messages/";

struct ZorviMessageRequest {
  std::string model;
  shell::Json messages = shell::Json::array();
  std::optional<shell::Json> tools;  // absent: sent as null
};

// The body: {"model":…,"messages":[…],"tools":[…]|null}, compact UTF-8, the
// members of every object inside messages and tools in ascending byte order.
std::string request_body(const ZorviMessageRequest& request);

// `ZorviMessageRequest { model: "…", messages: […], tools: None }`
std::string debug_rendering(const ZorviMessageRequest& request);

// "429 Too Many Requests"; a code without a standard phrase gives
// "599 <unknown status code>".
std::string status_text(long code);

// The model name as one path segment: bytes outside the path's safe set are
// percent-encoded, and a name of only dots cannot climb the path.
std::string encode_path_segment(std::string_view segment);

// Time limits of one request. The defaults are the program's.
struct ClientLimits {
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds idle_timeout{120'000};  // no byte for this long: a read error
};

// One piece of the answer body, the end of the body, or a read error.
struct BodyItem {
  enum class Kind { Bytes, End, Error } kind = Kind::End;
  std::string bytes;  // Kind::Bytes
  std::string error;  // Kind::Error: the read error in its debug form
};

// The open answer body. Owns the connection until it is dropped.
class ResponseStream {
 public:
  struct Transfer;
  explicit ResponseStream(std::unique_ptr<Transfer> transfer);
  ResponseStream(ResponseStream&&) noexcept;
  ResponseStream& operator=(ResponseStream&&) noexcept;
  ~ResponseStream();

  long status() const;
  // Waits for the next piece; after End or Error every call returns End.
  BodyItem next();

 private:
  std::unique_ptr<Transfer> transfer_;
};

class ZorviClient {
 public:
  // The client of the build's suggestion service (test builds: the variable
  // ZORVI_PRODUCT_API_URL, when set, points it elsewhere).
  static ZorviClient create();
  explicit ZorviClient(std::string base_url, ClientLimits limits = {});

  const std::string& base_url() const { return base_url_; }

  // Completes once the answer's head has arrived. Throws shell::Error:
  // "Failed to send Zorvi stream request" (with the cause) when the request
  // cannot be built or sent, or the status text for a status outside 2xx.
  ResponseStream generate_message_stream(const ZorviMessageRequest& request, const std::string& access_token);

 private:
  std::string base_url_;
  ClientLimits limits_;
};

// The build's base address of the suggestion service.
std::string configured_base_url();

}  // namespace zorvi::api
