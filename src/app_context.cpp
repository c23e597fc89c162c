/*
 * Collects the program's identity, window, plug-in settings, capability, embedded assets and
 * service addresses into one context, with the build-dependent values taken from macros and so
 * fixed at compile time.
 */
#include "src/app_context.h"

#include "context_settings.h"

namespace zorvi {

// An exception thrown in here ends in build_context_thread, which leaves the job's context empty,
// so run_application returns 101.
shell::ApplicationContext build_application_context() {
  shell::ApplicationContext ctx;
  ctx.product_name = "zorvi";
  ctx.version = ZORVI_SETTING_VERSION;
  ctx.identifier = ZORVI_SETTING_IDENTIFIER;
  ctx.scheme = "zorvi-app";
  ctx.bridge_handler = "zorvi";
  ctx.package = {"zorvi", ZORVI_SETTING_VERSION, "you", "LLM-powered writing app"};
  ctx.window = {"main", "index.html", "zorvi", 800, 600};
  ctx.plugin_settings = shell::Json::object();
  ctx.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"zorvi"}}}}};
  ctx.plugin_settings["updater"] = {{"endpoints", {ZORVI_SETTING_UPDATE_ENDPOINT}},
                                    {"pubkey", ZORVI_SETTING_UPDATE_PUBKEY}};
  ctx.capability = main_capability();
  ctx.assets = embedded_assets();
  ctx.icon_png = icon_png();
  ctx.dev_url = ZORVI_SETTING_DEV_URL;  // "" except in development builds
  ctx.service_urls = {ZORVI_SETTING_BACKEND_URL, ZORVI_SETTING_PRODUCT_API_URL, ZORVI_SETTING_ANALYTICS_HOST};
#if defined(ZORVI_BUILD_RELEASE)
  // Release is tested first and wins if both macros are defined; with neither defined the build
  // counts as Test.
  ctx.build_kind = shell::BuildKind::Release;
#elif defined(ZORVI_BUILD_LOCAL)
  ctx.build_kind = shell::BuildKind::Local;
#else
  ctx.build_kind = shell::BuildKind::Test;
#endif
  return ctx;
}

}  // namespace zorvi
