// The addresses the opener hands to the desktop, and its command.
#include <gtest/gtest.h>

#include "shell/opener/address.h"
#include "shell/plugins.h"
#include "tests/native/support/plugin_call.h"

namespace {

using zorvi::testing::call;
using zorvi::testing::FakeApp;
using zorvi::testing::plugin_test_app;

TEST(ShellOpen, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {
      {"https://example.com/guides?x=1#y", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://Example.com", true},
      {"mailto:help@example.com", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zorvi://auth/callback?code=1", false},
      {"ftp://example.com/x", false},
      {"https://", false},
      {"https:///path-only", false},
      {"mailto:", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nx", false},
      {"--help", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::opener::is_openable_address(c.address), c.ok) << c.address;

  // The command must apply the same rule itself, so a refused address is sent through it and has
  // to come back as a rejection that names the accepted schemes.
  FakeApp app;
  plugin_test_app(app);
  auto plugin = shell::plugins::shell_open();
  auto r = call(*plugin, app, "open", {{"path", "file:///etc/passwd"}});
  EXPECT_TRUE(r->rejected);
  EXPECT_NE(r->error.find("only http, https and mailto"), std::string::npos) << r->error;
}

}  // namespace
