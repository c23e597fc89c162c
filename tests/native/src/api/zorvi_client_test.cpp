/*
 * Runs the client against a local scripted HTTP server and checks both sides: the exact bytes that
 * arrive there, and the status, body, errors and log records the caller gets. A test first sets
 * the server's script, then creates a client for its URL, sends one message request and usually
 * reads the body to its end. The server is shared by the whole suite and remembers requests and
 * script, so it is reset before each test and, where requests are counted per case, before each
 * case. Failures fall into three kinds that must stay apart: a request that could not be sent, a
 * status outside 2xx, and a body that breaks off. The last test needs no server and checks the
 * text helpers alone.
 */
#include "src/api/zorvi_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/native/support/log_capture.h"
#include "tests/native/support/standin.h"

namespace {

using shell::Json;
using zorvi::api::BodyItem;
using zorvi::api::ZorviClient;
using zorvi::api::ZorviMessageRequest;
using zorvi::testing::LogCapture;
using zorvi::testing::SuggestionStandIn;

constexpr std::string_view kClientTarget = "zorvi_lib::api::zorvi_client";

// Decodes the raw request as the server reports it; base64 lets bytes that are not valid text pass
// through JSON unchanged.
std::string base64_decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits is the number of bits waiting minus eight, so zero or more means a whole byte is ready.
  // For "7Q==" the values 59 and 16 give val 3792 and bits 4; 3792 >> 4 is 0xED, and the four bits
  // left over are dropped.
  int val = 0, bits = -8;
  for (char c : in) {
    auto p = chars.find(c);
    // Stops at the first character outside the alphabet, which is how the "=" padding ends the
    // input.
    if (p == std::string::npos) break;
    val = (val << 6) + static_cast<int>(p);
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

// Collects the body until it ends or fails. Bytes received before a failure are still returned,
// and the error text is written only on failure, so a caller that passes an empty string can tell
// the two endings apart.
std::string read_all(zorvi::api::ResponseStream& body, std::string* error = nullptr) {
  std::string out;
  for (;;) {
    BodyItem item = body.next();
    if (item.kind == BodyItem::Kind::End) break;
    if (item.kind == BodyItem::Kind::Error) {
      if (error) *error = item.error;
      break;
    }
    out += item.bytes;
  }
  return out;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to choose a free one;
  // getsockname then reads back the choice.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);  // nothing listens there now
  return port;
}

// One server serves all tests of the suite, since it is created and deleted once. Tests must
// therefore not rely on a script or request left by another; the reset before each test clears
// them.
class ZorviClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new SuggestionStandIn(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override { standin_->reset(); }
  static SuggestionStandIn* standin_;
};
SuggestionStandIn* ZorviClientTest::standin_ = nullptr;

// Compares the request as raw bytes, so header order, letter case, blanks and the order of JSON
// members all count. A change to any of them fails here even if a server would read it the same
// way.
TEST_F(ZorviClientTest, RequestBytesAreExact) {
  struct Case {
    const char* name;
    ZorviMessageRequest request;
    std::string token;
    std::string path;
    std::string body;
  };
  const std::string ko = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94";  // 안녕하세요
  // The top level keeps the order model, messages, tools, while members inside messages and tools
  // are sorted by name. Missing tools are written as null and an empty list as []. The model name
  // is percent-encoded in the path but stays as given in the body: "a/b?c#d %" becomes
  // a%2Fb%3Fc%23d%20%25 there.
  std::vector<Case> cases = {
      {"no tools: null, last",
       {"gpt-4.1-mini", Json::parse(R"([{"role":"system","content":"Be brief."}])"), std::nullopt},
       "tok-123",
       "/api/v1/suggestions/server_sent_events/messages/gpt-4.1-mini",
       R"({"model":"gpt-4.1-mini","messages":[{"content":"Be brief.","role":"system"}],"tools":null})"},
      {"an empty tool list is an empty array",
       {"o4-mini", Json::array(), Json::array()},
       "t",
       "/api/v1/suggestions/server_sent_events/messages/o4-mini",
       R"({"model":"o4-mini","messages":[],"tools":[]})"},
      {"nested members in byte order, Korean text raw",
       {"gpt-4.1",
        Json::parse(
            "[{\"role\":\"user\",\"content\":\"" + ko +
            "\"},{\"type\":\"function_call\",\"call_id\":\"c1\",\"name\":\"read\",\"arguments\":\"{\\\"b\\\":1}\"}]"),
        Json::parse(
            R"([{"type":"function","name":"read","strict":true,"parameters":{"type":"object","required":["path"],"properties":{"path":{"type":"string"}},"additionalProperties":false},"description":"d"}])")},
       "t",
       "/api/v1/suggestions/server_sent_events/messages/gpt-4.1",
       "{\"model\":\"gpt-4.1\",\"messages\":[{\"content\":\"" + ko +
           "\",\"role\":\"user\"},{\"arguments\":\"{\\\"b\\\":1}\",\"call_id\":\"c1\",\"name\":\"read\",\"type\":"
           "\"function_"
           "call\"}],\"tools\":[{\"description\":\"d\",\"name\":\"read\",\"parameters\":{\"additionalProperties\":"
           "false,"
           "\"properties\":{\"path\":{\"type\":\"string\"}},\"required\":[\"path\"],\"type\":\"object\"},\"strict\":"
           "true,"
           "\"type\":\"function\"}]}"},
      {"an empty token is Bearer and one blank",
       {"gpt-4.1-mini", Json::array(), std::nullopt},
       "",
       "/api/v1/suggestions/server_sent_events/messages/gpt-4.1-mini",
       R"({"model":"gpt-4.1-mini","messages":[],"tools":null})"},
      {"a model name cannot change the path",
       {"a/b?c#d %", Json::array(), std::nullopt},
       "t",
       "/api/v1/suggestions/server_sent_events/messages/a%2Fb%3Fc%23d%20%25",
       R"({"model":"a/b?c#d %","messages":[],"tools":null})"},
      {"a model of dots cannot climb the path",
       {"..", Json::array(), std::nullopt},
       "t",
       "/api/v1/suggestions/server_sent_events/messages/%2E%2E",
       R"({"model":"..","messages":[],"tools":null})"},
  };
  const std::string host = standin_->url().substr(std::string("http://").size());
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the requests of earlier cases would still be listed, and the count of one below
    // would fail from the second case on.
    standin_->reset();
    ZorviClient client(standin_->url());
    auto body = client.generate_message_stream(c.request, c.token);
    read_all(body);
    Json requests = standin_->requests();
    ASSERT_EQ(requests.size(), 1u);
    // Content-Length counts bytes, not characters, which matters for the case with raw Korean
    // text. With an empty token the authorization line ends in the blank after Bearer.
    std::string expected = "POST " + c.path + " HTTP/1.1\r\nHost: " + host +
                           "\r\ncontent-type: application/json\r\naccept: text/event-stream\r\nauthorization: Bearer " +
                           c.token + "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
    EXPECT_EQ(base64_decode(requests[0]["raw"].get<std::string>()), expected);
  }
}

// A status from 200 to 299 hands back a body; the others in the table throw. The error text is
// built from the code alone, so 429 reads "Too Many Requests" although the server sent another
// phrase, and 599 gets the text for an unknown code.
TEST_F(ZorviClientTest, StatusTable) {
  struct Case {
    int status;
    const char* reason;  // the phrase the server sends; never the one reported
    const char* error;   // nullptr: success
  };
  const Case cases[] = {
      {200, nullptr, nullptr},
      {204, nullptr, nullptr},
      {299, nullptr, nullptr},
      {300, nullptr, "300 Multiple Choices"},
      {301, nullptr, "301 Moved Permanently"},
      {401, nullptr, "401 Unauthorized"},
      {404, nullptr, "404 Not Found"},
      {429, "Slow Down Please", "429 Too Many Requests"},
      {500, nullptr, "500 Internal Server Error"},
      {503, nullptr, "503 Service Unavailable"},
      {599, nullptr, "599 <unknown status code>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    standin_->reset();
    // Every answer carries a location header pointing at the same server, so a client that
    // followed the 301 would show up as a second request in the count at the end. A 204 answer has
    // no body, so its step sends nothing.
    Json script = {{"status", c.status},
                   {"headers", {{"content-type", "application/json"}, {"location", standin_->url() + "/elsewhere"}}},
                   {"steps", Json::array({{{"send", c.status == 204 ? "" : "{\"a\":1}\n"}}})}};
    if (c.reason) script["reason"] = c.reason;
    standin_->set_script(script);
    LogCapture logs;
    ZorviClient client(standin_->url());
    if (!c.error) {
      auto body = client.generate_message_stream({"m", Json::array(), std::nullopt}, "t");
      EXPECT_EQ(body.status(), c.status);
      std::string error;
      EXPECT_EQ(read_all(body, &error), c.status == 204 ? "" : "{\"a\":1}\n");
      EXPECT_EQ(error, "");
    } else {
      try {
        client.generate_message_stream({"m", Json::array(), std::nullopt}, "t");
        // Reached only if the call did not throw. It records a failure without throwing, so the
        // checks after the handler still run.
        ADD_FAILURE() << "no error";
      } catch (const shell::Error& e) {
        EXPECT_STREQ(e.what(), c.error);
        // A refused status has no underlying error, unlike a failed send, which must carry one.
        EXPECT_EQ(e.cause(), nullptr);
      }
      // Target and message are joined so that an Error record from any other source, or a second
      // one from the client, also breaks the comparison.
      std::vector<std::string> errors;
      for (auto& r : logs.records())
        if (r.level == zlog::Level::Error) errors.push_back(r.target + " " + r.message);
      EXPECT_EQ(errors, std::vector<std::string>{std::string(kClientTarget) +
                                                 " Zorvi stream request failed with status " + c.error});
    }
    EXPECT_EQ(standin_->requests().size(), 1u) << "a redirect was followed or a request repeated";
  }
}

// Whatever keeps the request from being sent, the caller sees the same general message, with the
// particular reason in the cause. Constructing the client with a bad base URL must not throw: the
// constructor is outside the try block, and the error is expected from the request.
TEST_F(ZorviClientTest, SendFailuresMakeNoRequest) {
  struct Case {
    const char* name;
    std::string base_url;
    std::string token;
    bool reaches_standin;
  };
  const Case cases[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(free_port()), "t", false},
      {"a token with CR LF", standin_->url(), "abc\r\nx-injected: 1", false},
      {"a token with a line feed", standin_->url(), "abc\ndef", false},
      {"a token with a NUL-like control byte", standin_->url(), std::string("a\x01", 2), false},
      {"a base URL that does not parse", "http://[::1", "t", false},
      {"plain http to another host", "http://localhost" + standin_->url().substr(16), "t", false},
      {"another scheme", "ftp://127.0.0.1:21", "t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin_->reset();
    LogCapture logs;
    ZorviClient client(c.base_url);
    try {
      client.generate_message_stream({"m", Json::array(), std::nullopt}, c.token);
      ADD_FAILURE() << "no error";
    } catch (const shell::Error& e) {
      EXPECT_STREQ(e.what(), "Failed to send Zorvi stream request");
      // An assertion that ends the test, because the next line reads through the pointer.
      ASSERT_NE(e.cause(), nullptr);
      EXPECT_STRNE(e.cause()->what(), "");
    }
    EXPECT_EQ(standin_->requests().size(), 0u);
    // A failed send is reported only by the exception; logging it at Error level too would break
    // this, in contrast to a refused status, which is logged.
    for (auto& r : logs.records()) EXPECT_NE(r.level, zlog::Level::Error) << r.message;
  }
}

TEST_F(ZorviClientTest, DebugRecordsOnlyAtDebugAndNeverTheToken) {
  // A refused request passes through both kinds of logging, the debug lines before sending and the
  // error line after, so one script serves both levels.
  standin_->set_script({{"status", 429}, {"body", "slow down"}});
  const std::string token = "secret-token-4711";
  for (zlog::Level level : {zlog::Level::Debug, zlog::Level::Error}) {
    SCOPED_TRACE(static_cast<int>(level));
    LogCapture logs(level);
    ZorviClient client(standin_->url());
    EXPECT_THROW(client.generate_message_stream(
                     {"gpt-4.1-mini", Json::parse(R"([{"role":"user","content":"hi"}])"), std::nullopt}, token),
                 shell::Error);
    std::vector<std::string> got;
    for (auto& r : logs.records()) {
      // Checked on every captured message, at both levels, so the token may not appear in the
      // debug form of the request either.
      EXPECT_EQ(r.message.find(token), std::string::npos);
      got.push_back(r.message);
    }
    std::vector<std::string> expected;
    if (level == zlog::Level::Debug) {
      // The three debug lines come in the order of the calls: the constructor first, then the
      // request and its URL. At Error level the list stays empty until the status line is added
      // below.
      expected = {"[ZorviClient::new] Base URL: " + standin_->url(),
                  "[generate_message_stream] Request: ZorviMessageRequest { model: \"gpt-4.1-mini\", messages: "
                  "[{\"role\":\"user\",\"content\":\"hi\"}], tools: None }",
                  "[generate_message_stream] URL: " + standin_->url() +
                      "/api/v1/suggestions/server_sent_events/messages/gpt-4.1-mini"};
    }
    expected.push_back("Zorvi stream request failed with status 429 Too Many Requests");
    EXPECT_EQ(got, expected);
  }
}

TEST_F(ZorviClientTest, BodyPiecesInOrderAndReadErrors) {
  struct Case {
    const char* name;
    Json steps;
    std::string body;
    bool read_error;
  };
  const std::string ko = "\xED\x95\x9C";  // 한
  // The second case sends one character as ED and then 95 9C, so the client must pass on bytes
  // without waiting for whole characters. In the last two the connection ends before the body is
  // complete, and "ab" must still arrive ahead of the error.
  const Case cases[] = {
      {"pieces in order", Json::parse(R"([{"send":"ab"},{"delay":30},{"send":"cd"},{"delay":30},{"send":"ef"}])"),
       "abcdef", false},
      {"bytes split inside a character arrive unchanged",
       Json::array({{{"base64", "7Q=="}}, {{"delay", 30}}, {{"base64", "lZw="}}}), ko, false},
      {"a close mid-body", Json::parse(R"([{"send":"ab"},{"delay":30},{"close":true}])"), "ab", true},
      {"a reset mid-body", Json::parse(R"([{"send":"ab"},{"delay":30},{"reset":true}])"), "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin_->set_script({{"status", 200}, {"steps", c.steps}});
    ZorviClient client(standin_->url());
    auto body = client.generate_message_stream({"m", Json::array(), std::nullopt}, "t");
    std::string error;
    EXPECT_EQ(read_all(body, &error), c.body);
    EXPECT_EQ(!error.empty(), c.read_error) << error;
    // After an error as well as after a normal end, a further call gives End, so a loop that reads
    // on cannot meet the same error again.
    EXPECT_EQ(body.next().kind, BodyItem::Kind::End);
  }
}

// The server sends two bytes and then holds the connection open, so only the idle limit can end
// the read. The bytes already received are returned before the error.
TEST_F(ZorviClientTest, AnIdleBodyIsAReadError) {
  standin_->set_script({{"status", 200}, {"steps", Json::parse(R"([{"send":"ab"},{"hold":true}])")}});
  zorvi::api::ClientLimits limits;
  // Short enough to keep the test quick; the limit is passed to the constructor and applies to
  // this client only.
  limits.idle_timeout = std::chrono::milliseconds(300);
  ZorviClient client(standin_->url(), limits);
  auto body = client.generate_message_stream({"m", Json::array(), std::nullopt}, "t");
  std::string error;
  EXPECT_EQ(read_all(body, &error), "ab");
  EXPECT_NE(error.find("Timeout"), std::string::npos) << error;
  // The server is shared, so the held answer is let go before the next test uses it.
  standin_->release();
}

// Plain functions with no connection, hence no fixture. A code without a known phrase gets the
// placeholder text even in the success range, as 299 shows.
TEST(ZorviClientText, StatusTextsAndSegments) {
  const std::pair<long, const char*> statuses[] = {{200, "200 OK"},
                                                   {403, "403 Forbidden"},
                                                   {429, "429 Too Many Requests"},
                                                   {500, "500 Internal Server Error"},
                                                   {299, "299 <unknown status code>"}};
  for (auto& [code, text] : statuses) EXPECT_EQ(zorvi::api::status_text(code), text);
  // A segment of a single dot is encoded because a path would read it as a step, while a dot
  // inside a name stays. Other text is encoded byte by byte, so one Korean syllable becomes three
  // groups; ":" and "@" stay, and an empty segment stays empty.
  const std::pair<const char*, const char*> segments[] = {
      {"gpt-4.1-mini", "gpt-4.1-mini"}, {"o4-mini", "o4-mini"}, {".", "%2E"}, {"a.b", "a.b"},
      {"\xEC\x95\x88", "%EC%95%88"},    {"a:b@c", "a:b@c"},     {"", ""}};
  for (auto& [in, out] : segments) EXPECT_EQ(zorvi::api::encode_path_segment(in), out);
}

}  // namespace
