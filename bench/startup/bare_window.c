/*
 * The baseline of the start-up benchmark: the least a GTK 3 + WebKitGTK 4.1
 * program needs to show the built interface. One 800x600 window, one web view
 * on the default web context, and a custom scheme that serves the files of the
 * built interface folder from disk, so the page gets the same kind of secure,
 * CORS-enabled origin it gets in the program. No bridge, no plug-ins, no icon.
 *
 *   bare-window [--automation] [DIST_DIR]
 *
 * When the page's load event has fired the program prints one line on stdout:
 *   load-event <microseconds since the Unix epoch>
 * With --automation it accepts a WebDriver session (as the test build of the
 * program does), so the benchmark can measure both programs the same way.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

#define BARE_SCHEME "bare-app"
#define BARE_ORIGIN BARE_SCHEME "://localhost"

#ifndef BARE_DEFAULT_DIST
#define BARE_DEFAULT_DIST "web/dist"
#endif

static const char* dist_dir = BARE_DEFAULT_DIST;
static WebKitWebView* view = NULL;

static const char* content_type_for(const char* path) {
  static const char* const types[][2] = {
      {".html", "text/html"},      {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},        {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},       {".jpg", "image/jpeg"},      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},      {".woff2", "font/woff2"},    {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  };
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  if (dot && (!slash || dot > slash)) {
    for (size_t i = 0; i < G_N_ELEMENTS(types); i++)
      if (strcmp(dot, types[i][0]) == 0) return types[i][1];
  }
  return "application/octet-stream";
}

static void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!g_str_has_prefix(uri, BARE_ORIGIN "/")) {
    fail(request, "unknown host");
    return;
  }
  const char* raw = webkit_uri_scheme_request_get_path(request);
  char* path = g_uri_unescape_string(raw && *raw ? raw : "/", NULL);
  /* Files of the folder only: no way out of it, no NUL or backslash tricks. */
  if (!path || strstr(path, "..") || strchr(path, '\\')) {
    g_free(path);
    fail(request, "not found");
    return;
  }
  char* file = g_build_filename(dist_dir, strcmp(path, "/") == 0 ? "index.html" : path + 1, NULL);
  gchar* bytes = NULL;
  gsize length = 0;
  if (!g_file_get_contents(file, &bytes, &length, NULL)) {
    g_free(file);
    g_free(path);
    fail(request, "not found");
    return;
  }
  GBytes* data = g_bytes_new_take(bytes, length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)length);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type_for(file));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
  g_free(file);
  g_free(path);
}

static void on_load_event(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer unused) {
  (void)manager;
  (void)result;
  (void)unused;
  printf("load-event %" G_GINT64_FORMAT "\n", g_get_real_time());
  fflush(stdout);
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer unused) {
  (void)session;
  (void)unused;
  return view;
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer unused) {
  (void)context;
  (void)unused;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  gboolean automation = FALSE;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--automation") == 0)
      automation = TRUE;
    else
      dist_dir = argv[i];
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, BARE_SCHEME, serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, BARE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, BARE_SCHEME);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }

  /* The load event is reported from the page itself: a listener added before
   * any of the page's own scripts run. */
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      "addEventListener('load', () => window.webkit.messageHandlers.bareLoad.postMessage(''), {once: true});",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::bareLoad", G_CALLBACK(on_load_event), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "bareLoad");

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", automation, NULL));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-window");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_uri(view, BARE_ORIGIN "/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
