/* A web process extension for the latency benchmark: it gives the page
 * window.__benchNow(), the system clock in milliseconds to the microsecond.
 * The page's own clocks read whole milliseconds. A test build loads it when
 * ZORVI_TEST_WEB_EXTENSIONS names its folder (bench/run-page-latency.sh). */
#include <time.h>
#include <webkit2/webkit-web-extension.h>

static gdouble bench_now(gpointer unused) {
  (void)unused;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (gdouble)ts.tv_sec * 1e3 + (gdouble)ts.tv_nsec / 1e6;
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                     gpointer unused) {
  (void)page;
  (void)unused;
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* fn = jsc_value_new_function(context, "__benchNow", G_CALLBACK(bench_now), NULL, NULL, G_TYPE_DOUBLE, 0);
  jsc_context_set_value(context, "__benchNow", fn);
  g_object_unref(fn);
  g_object_unref(context);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}
