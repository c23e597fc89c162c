/*
 * Gives updater tests real counterparts in place of mocks: child processes do the signing and
 * serve HTTP, and a bound socket plays an unreachable host. `run` waits for a child and boils it
 * down to one status, which `MinisignKey` turns into an exception on failure. The key files stay
 * in the folder the caller passes, so that folder must outlast the key object. `ManifestServer`
 * learns its port from the first line its child prints, and after that routes and recorded
 * requests travel over HTTP through `control`. Both socket and server release what they hold in
 * their destructors.
 */
#pragma once
// Helpers of the updater tests: real minisign keys and
// signatures made with the minisign program, and the release-host stand-in
// (standins/manifest-server.mjs) on 127.0.0.1.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/json.h"
#include "tests/native/support/files.h"
#include "tests/native/support/temp_dir.h"

extern char** environ;

namespace updater_test {

namespace fs = std::filesystem;

using zorvi::testing::read_file;
using zorvi::testing::TempDir;
using zorvi::testing::write_file;

// A string's bytes, as the updater's readers take them.
inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  // The span borrows the string's storage, so the string must outlive it; a span made from a
  // temporary dangles after the full expression.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string base64(const std::string& data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap for an empty string. "Man" packs into
  // 0x4D616E, whose 6-bit groups 19, 22, 5 and 46 give "TWFu".
  for (; i + 2 < data.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would otherwise extend its sign
    // and push the index past the table.
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  // One byte left fills two characters and two pads, so "M" gives "TQ=="; two bytes left fill
  // three and one pad, so "Ma" gives "TWE=". A length divisible by three takes neither branch.
  if (i + 1 == data.size()) {
    unsigned v = (unsigned char)data[i] << 16;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Runs a program to its end with stdin from /dev/null and output discarded;
// returns its exit status.
inline int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from `argv`, which outlives the spawn; posix_spawnp takes char* but does
  // not change the text. The null pushed afterwards ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawnp returns the error number itself. A program that cannot be found may instead show
  // up as a child exiting with 127, which callers also see as non-zero.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status; -1 keeps it apart from success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A minisign key pair made by the minisign program, without a password.
class MinisignKey {
 public:
  explicit MinisignKey(const fs::path& folder, const std::string& name = "key")
      : pub_(folder / (name + ".pub")), sec_(folder / (name + ".key")) {
    // -W makes a key without a password, so nothing prompts while stdin is /dev/null; -f
    // overwrites a pair of the same name in the folder.
    if (run({"minisign", "-G", "-W", "-f", "-p", pub_.string(), "-s", sec_.string()}) != 0)
      throw std::runtime_error("minisign -G failed");
  }
  // base64 of the public-key file, as the updater setting holds it.
  std::string pubkey_setting() const { return base64(read_file(pub_)); }

  // The signature file of `file`: pre-hashed, or legacy with `legacy`.
  std::string sign_file(const fs::path& file, bool legacy = false,
                        const std::string& trusted_comment = "timestamp:1\tfile:update") const {
    // The suffix is appended to the whole name, so "a.tar.gz" becomes "a.tar.gz.minisig" and keeps
    // its own extension.
    fs::path sig = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
    std::vector<std::string> argv = {"minisign", "-S"};
    if (legacy) argv.push_back("-l");
    for (const auto& a : {std::string("-s"), sec_.string(), std::string("-m"), file.string(), std::string("-x"),
                          sig.string(), std::string("-t"), trusted_comment})
      argv.push_back(a);
    if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
    std::string text = read_file(sig);
    // The text is already in memory, so the signature file can go and leaves the folder as it was.
    fs::remove(sig);
    return text;
  }

 private:
  fs::path pub_, sec_;
};

// The release-host stand-in, started with its own free port.
class ManifestServer {
 public:
  ManifestServer() {
    // `out` carries the child's stdout to the test, `in` the test's end of the child's stdin.
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
    std::string script = std::string(ZORVI_SOURCE_DIR "/standins/manifest-server.mjs");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // A child that kept the write end of its own stdin would never read end of input there, even
    // after the test closed its copy.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> env_strings = {"PORT=0", "EXIT_WITH_STDIN=1"};
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      // An inherited PORT or MANIFEST_ROUTES is dropped so the developer's environment cannot
      // compete with the values set here. Matching at position 0 keeps names such as SUPPORT=.
      if (s.rfind("PORT=", 0) != 0 && s.rfind("MANIFEST_ROUTES=", 0) != 0) env_strings.push_back(s);
    }
    std::vector<char*> env;
    // Pointers are taken only once the list is complete, since a later push_back could move the
    // strings.
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>("node"), script.data(), nullptr};
    int rc = posix_spawnp(&pid_, "node", &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends; with its own copy of `out[1]` open, the read below would
    // block for ever if the child died before printing.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start node");
    FILE* f = fdopen(out[0], "r");
    char line[128] = {0};
    // Blocks until the first line arrives: "listening 40123" sets `port_` to 40123, anything else
    // throws.
    if (!f || !fgets(line, sizeof line, f) || std::sscanf(line, "listening %d", &port_) != 1)
      throw std::runtime_error("the manifest stand-in did not start");
    fclose(f);
  }
  ~ManifestServer() {
    close(stdin_);
    kill(pid_, SIGTERM);
    int status;
    // Reaps the child so it does not stay behind as a zombie.
    waitpid(pid_, &status, 0);
  }
  // A copy would close the same descriptor and signal the same process a second time.
  ManifestServer(const ManifestServer&) = delete;
  ManifestServer& operator=(const ManifestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void set_routes(const shell::Json& routes) const {
    std::string body = routes.dump();
    if (control("PUT", "/__stand-in/routes", body) != 204) throw std::runtime_error("setting routes failed");
  }
  shell::Json requests() const {
    std::string out;
    control("GET", "/__stand-in/requests", "", &out);
    return shell::Json::parse(out);
  }

 private:
  static size_t collect(char* d, size_t s, size_t n, void* u) {
    // libcurl may deliver a body in several pieces, hence append, and it aborts the transfer
    // unless the full size is returned.
    static_cast<std::string*>(u)->append(d, s * n);
    return s * n;
  }
  long control(const char* method, const std::string& path, const std::string& body, std::string* out = nullptr) const {
    CURL* c = curl_easy_init();
    std::string sink;
    std::string u = url(path);
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    // Keeps proxy settings in the environment from catching loopback calls.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // libcurl keeps only the pointer, so `body` must live until the transfer ends. The custom
    // method above overrides the POST this option implies.
    if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, out ? out : &sink);
    // A control call takes milliseconds; the limit only keeps a stand-in that
    // stopped answering from holding the test for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    // Stays 0 when the transfer fails, which no HTTP answer can be mistaken for.
    long status = 0;
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    return status;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  int stdin_ = -1;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening,
// held for the life of the object so no one else takes it.
class RefusedPort {
 public:
  RefusedPort() {
    // Close-on-exec keeps spawned programs from inheriting the socket and holding the port after
    // this object is gone.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads
    // back which.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot bind a port");
    port_ = ntohs(a.sin_port);
  }
  ~RefusedPort() { close(fd_); }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace updater_test
