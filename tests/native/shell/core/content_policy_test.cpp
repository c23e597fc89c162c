// The page's content policy and the origins it names.
#include "shell/core/content_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// An origin keeps the scheme, host and any port, with the host in lower case, and drops the path
// and query. Addresses without a usable origin give nullopt, not an empty string.
TEST(ContentPolicy, OriginsOfTheConfiguredServices) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  } cases[] = {
      {"http://127.0.0.1:8788", "http://127.0.0.1:8788"},
      {"https://API.Example.com/v1/x?y=1", "https://api.example.com"},
      {"http://127.0.0.1:8788/analytics", "http://127.0.0.1:8788"},
      {"https://[::1]:9/x", "https://[::1]:9"},
      {"wss://rt.example.com/socket", "wss://rt.example.com"},
      {"", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::origin_of(c.url), c.origin) << c.url;

  EXPECT_EQ(shell::content_policy({"'sha256-AAA='", "'sha256-BBB='"}, {"http://127.0.0.1:8788", "http://127.0.0.1:8787",
                                                                       "http://127.0.0.1:8788/analytics", "file:///x"}),
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "connect-src 'self' http://127.0.0.1:8788 http://127.0.0.1:8787; frame-src 'none'; object-src 'none'");
}

}  // namespace
