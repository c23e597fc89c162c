#include <gtest/gtest.h>

#include "shell/core/error.h"
#include "shell/plugins.h"
#include "src/app_context.h"
#include "src/startup.h"

namespace {

class FailingSetup : public shell::Plugin {
 public:
  std::string name() const override { return "failing"; }
  void setup(shell::AppHandle&, const shell::Json&) override { throw shell::Error("the folder cannot be created"); }
};

shell::ApplicationContext throwing_context() { throw std::runtime_error("broken"); }

}  // namespace

TEST(Startup, FailuresEndWith101AndOneLine) {
  {
    shell::Builder builder;
    builder.plugin(std::make_unique<FailingSetup>());
    testing::internal::CaptureStderr();
    int code = zorvi::run_application(std::move(builder), &zorvi::build_application_context);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error while running application: the folder cannot be created\n");
    EXPECT_EQ(code, 101);
  }
  {
    shell::Builder builder;
    testing::internal::CaptureStderr();
    int code = zorvi::run_application(std::move(builder), &throwing_context);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the generated application context failed during its creation\n");
    EXPECT_EQ(code, 101);
  }
}

TEST(Startup, TheContextHoldsTheConfiguration) {
  shell::ApplicationContext ctx = zorvi::build_application_context();
  EXPECT_EQ(ctx.product_name, "zorvi");
  EXPECT_EQ(ctx.version, "0.7.1");
  EXPECT_EQ(ctx.identifier.size(), 12u);
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.title, "zorvi");
  EXPECT_EQ(ctx.window.width, 800);
  EXPECT_EQ(ctx.window.height, 600);
  EXPECT_EQ(ctx.plugin_settings.size(), 2u);
  EXPECT_EQ(ctx.plugin_settings["deep-link"].dump(), R"({"desktop":{"schemes":["zorvi"]}})");
  const auto& updater = ctx.plugin_settings["updater"];
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  EXPECT_NE(updater["endpoints"][0].get<std::string>().find("/storage/v1/object/public/releases//latest.json"),
            std::string::npos);
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(ctx.icon_png.size() > 8 && ctx.icon_png[1] == 'P' && ctx.icon_png[2] == 'N', true);
}

namespace {
shell::ApplicationContext context_with_http_endpoint() {
  shell::ApplicationContext ctx = zorvi::build_application_context();
  ctx.plugin_settings["updater"]["endpoints"] = {"http://updates.example.com/latest.json"};
  return ctx;
}
}  // namespace

TEST(Startup, AnUpdaterEndpointThatIsNotHttpsStopsStartUp) {
  shell::Builder builder;
  builder.plugin(shell::plugins::updater());
  testing::internal::CaptureStderr();
  int code = zorvi::run_application(std::move(builder), &context_with_http_endpoint);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error while running application: The configured updater endpoint must use a secure protocol like "
            "`https`.\n");
  EXPECT_EQ(code, 101);
}
