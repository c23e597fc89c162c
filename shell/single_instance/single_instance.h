#pragma once
// The single-instance mechanism on Linux. The running instance holds an
// exclusive flock on "<runtime dir>/<identifier>-sim.lock" (the kernel drops it
// when the process dies, so it never goes stale) and listens on the Unix
// socket "<runtime dir>/<identifier>-sic.sock" on the GLib main context. A
// second launch finds the lock taken, sends its frame (frame.h) to the socket,
// waits for the answer and ends with exit code 0. While the lock is held, a
// launch never runs as an instance of its own: it waits for the holder (which
// may be starting, busy or stopped) and, when no answer comes in time, ends
// with exit code 0 all the same. Only a peer of the same user id is served.
#include <string>
#include <string_view>

namespace shell::single_instance {

// How long the running instance waits for a connection's whole frame.
inline constexpr int kReadDeadlineMs = 2000;
// How long a second launch waits for the running instance to take its frame.
inline constexpr int kHandoverWaitMs = 30000;
// After this long a waiting launch says so on standard error.
inline constexpr int kHandoverNoticeMs = 3000;
// The read deadline of the connections accepted from now on (kReadDeadlineMs
// until set): tests that order events around it set one of their own.
void set_read_deadline_ms(int ms);

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is a folder of this
// user that no one else may enter; otherwise "<tmp>/<identifier>-<uid>",
// created 0700 and checked with lstat. "" when neither is usable.
std::string runtime_folder(const std::string& identifier);

std::string lock_path(const std::string& folder, const std::string& identifier);
std::string socket_path(const std::string& folder, const std::string& identifier);

// Connects to the hand-over socket once, sends `frame` and waits for the
// answer 1. False when nothing listens there, the connection is dropped, or no
// answer comes within `deadline_ms`.
bool hand_over(const std::string& socket_path, std::string_view frame, int deadline_ms = kHandoverWaitMs);

}  // namespace shell::single_instance
