#pragma once
#include <string>

namespace shell {

// The script injected into the top frame of our own pages: the page's end of
// the command bridge. `key` is this run's bridge key; `post` is the backend's
// script expression of the function that posts one string to the host (the
// script does nothing where its value is not a function).
std::string bridge_script(const std::string& key, const std::string& post);

// The script the host runs to hand the page one batch, held in its argument `b`.
inline constexpr const char* kReceiveBatchScript = "window.__ZORVI_IPC__.receive(b)";

}  // namespace shell
