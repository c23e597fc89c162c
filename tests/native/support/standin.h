/*
 * Runs a Node server as a child process and drives it over HTTP. The constructor forks, reads the
 * chosen port from the child's first output line and builds the base URL that the later control
 * calls use. The destructor stops the child and reaps it.
 */
#pragma once
// Starts standins/suggestion-server.mjs on a free loopback port for a test
// suite, and talks to its control endpoints.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "shell/core/json.h"

namespace zorvi::testing {

class SuggestionStandIn {
 public:
  SuggestionStandIn() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("PORT", "0", 1);
      std::string script = std::string(ZORVI_SOURCE_DIR "/standins/suggestion-server.mjs");
      execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // With the parent's write end closed, a child that dies before printing gives end of file, so
    // fgets fails instead of blocking.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    if (!f || !std::fgets(line, sizeof line, f)) throw std::runtime_error("the stand-in did not start");
    out_ = f;
    int port = 0;
    if (std::sscanf(line, "listening %d", &port) != 1) throw std::runtime_error(std::string("stand-in: ") + line);
    url_ = "http://127.0.0.1:" + std::to_string(port);
  }
  ~SuggestionStandIn() {
    // The guard matters because kill with a pid of -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_) std::fclose(out_);
  }
  SuggestionStandIn(const SuggestionStandIn&) = delete;
  SuggestionStandIn& operator=(const SuggestionStandIn&) = delete;

  const std::string& url() const { return url_; }

  void set_scripts(const shell::Json& config) { control("POST", "/__control/scripts", shell::to_json_text(config)); }
  // One script for every request.
  void set_script(const shell::Json& script) { set_scripts({{"default", script}}); }
  void reset() { control("POST", "/__control/reset", "{}"); }
  void release() { control("POST", "/__control/release", "{}"); }
  shell::Json requests() { return shell::Json::parse(control("GET", "/__control/requests", "")); }

  // Returns the response body whatever the HTTP status; only a failed transfer throws.
  std::string control(const std::string& method, const std::string& path, const std::string& body) {
    CURL* e = curl_easy_init();
    std::string answer;
    curl_easy_setopt(e, CURLOPT_URL, (url_ + path).c_str());
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
      // libcurl keeps this pointer without copying the data, so the body must stay alive until the
      // transfer ends.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // A control call takes milliseconds; the limit only keeps a stand-in that
    // stopped answering from holding the test for ever.
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 300L);
    // Bypasses any proxy set in the environment, which could not reach this loopback port.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    // The plus sign turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
          static_cast<std::string*>(u)->append(d, s * n);
          return s * n;
        });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer);
    CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("stand-in control: ") + curl_easy_strerror(rc));
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  std::string url_;
};

// "data: <json>\n\n" for each record, as one piece.
inline std::string sse(const shell::Json& records) {
  // The records [1, 2] give "data: 1\n\ndata: 2\n\n"; an empty array gives an empty string.
  std::string out;
  for (const auto& r : records) out += "data: " + shell::to_json_text(r) + "\n\n";
  return out;
}

}  // namespace zorvi::testing
