// The web view: its context and settings, the bridge's script and messages,
// the calls into the page and the policy that keeps it on our own pages.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/core/bridge_script.h"
#include "shell/core/json.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/gtk/call_arguments.h"
#include "shell/gtk/gtk_app.h"

namespace shell::gtk {

// The program's name and version, as an automation session shows them.
void GtkApp::describe(WebKitApplicationInfo* info) const {
  webkit_application_info_set_name(info, context().product_name.c_str());
  // Parts that sscanf does not find keep their 0: "2.1" becomes 2, 1, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
}

// The page's message handler of the bridge, bound to itself; null where the
// page has none.
std::string GtkApp::post_expression() const {
  // The name goes in as a JSON string inside brackets, so one that is no plain identifier still
  // works: my-bridge gives messageHandlers["my-bridge"].
  const std::string handler = "window.webkit.messageHandlers[" + to_json_text(Json(context().bridge_handler)) + "]";
  return "window.webkit && window.webkit.messageHandlers && " + handler + " ? Reflect.apply(Function.prototype.bind, " +
         handler + ".postMessage, [" + handler + "]) : null";
}

// False means there is no view and done will never be called. After true, done runs later from the
// main loop, with an empty error when the call succeeded.
bool GtkApp::call_page_function(const char* body, std::function<void(std::string error, bool returned_false)> done) {
  if (!view_) return false;
  using Done = std::function<void(std::string, bool)>;
  auto* boxed = new Done(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view_, body, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        // Takes the box back from the C callback's data pointer, so it is freed when the callback
        // ends.
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // Only a real boolean false counts. A page function that returns undefined, null or 0
        // leaves this false, and so does a failed call, whose value is null.
        const bool returned_false = value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        // The message is copied before the error that owns it is freed.
        std::string why = error ? error->message : "";
        if (error) g_error_free(error);
        (*finish)(std::move(why), returned_false);
      },
      boxed);
  return true;
}

void GtkApp::post_batch(std::string batch, std::function<void()> done) {
  // Without a view the batch is dropped, but done still runs. It goes through the main loop, so
  // the caller is not re-entered from inside its own call.
  if (!view_) {
    run_on_main(std::move(done));
    return;
  }
  using Done = std::function<void()>;
  GBytes* text = text_bytes(std::move(batch));
  // done can be captured by reference because call_with_text_argument() runs this lambda before it
  // returns. It is then moved into a box of its own, which the completion callback frees.
  call_with_text_argument("b", text, [this, &done](GVariant* arguments) {
    webkit_web_view_call_async_javascript_function(
        view_, kReceiveBatchScript, -1, arguments, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> finish(static_cast<Done*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value) g_object_unref(value);
          // The error is dropped and done runs either way: it reports that the call has ended, not
          // that the page accepted the batch.
          if (error) g_error_free(error);
          (*finish)();
        },
        new Done(std::move(done)));
  });
  // Releases only our own reference; the text lives on for as long as something else still holds
  // the bytes.
  g_bytes_unref(text);
}

void GtkApp::on_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    receive({});  // refused like any message without the key
    return;
  }
  // Taken as bytes with a length, so a NUL inside the message does not cut it short. receive()
  // gets a view into these bytes, which holds only until the unref below.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  receive(std::string_view(data ? data : "", data ? size : 0));
  if (bytes) g_bytes_unref(bytes);
}

// Builds from the outside in: the context with its storage folders, the scheme, the content
// manager with script and handler, then the view and its signals. All of it has to be in place
// before the caller loads the first address. The view comes back with a floating reference, which
// the window's container takes over.
WebKitWebView* GtkApp::create_web_view() {
  std::string data_dir = paths::app_data_dir(context().identifier) + "/webview";
  std::string cache_dir = paths::app_cache_dir(context().identifier) + "/webview";
  WebKitWebsiteDataManager* website_data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(website_data);
  // The context keeps its own reference to the data manager.
  g_object_unref(website_data);
  // Test builds only: web process extensions of the benchmarks (a page clock).
  if (const char* dir = std::getenv("ZORVI_TEST_WEB_EXTENSIONS"); dir && context().build_kind == BuildKind::Test)
    webkit_web_context_set_web_extensions_directory(web_context_, dir);

  register_scheme();

  // start_toolkit() sets automation_ only in a test build started with --automation.
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       static_cast<GtkApp*>(self)->describe(info);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                                          // The session gets the one existing view instead of a
                                          // new one. view_ is read when the session asks, since it
                                          // is not yet assigned while this handler is being
                                          // connected.
                                          return static_cast<GtkApp*>(app)->view_;
                                        }),
                                        self);
                     }),
                     this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Script URL patterns carry no port: the origin check on every call does.
  std::string allowed_pages = origin();
  if (std::size_t colon = allowed_pages.rfind(':'); colon != std::string::npos && colon > allowed_pages.find("://"))
    allowed_pages.resize(colon);
  allowed_pages += "/*";
  const char* allow[] = {allowed_pages.c_str(), nullptr};
  std::string script = bridge_script();
  // Injected at document start so that the bridge exists before the page's own scripts run, and
  // into the top frame only.
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string& handler = context().bridge_handler;
  // Connected before the handler is registered below, so no message can arrive while nobody
  // listens. The signal's detail must be the same name as the registered one.
  g_signal_connect(content, ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     static_cast<GtkApp*>(self)->on_message(result);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str());

  // These properties can only be set at construction, so the context and the content manager have
  // to be finished first.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
                                   "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, context().build_kind != BuildKind::Release);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

  // Our own pages only: navigation elsewhere, new windows and permission requests are denied.
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer data) -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
          WebKitURIRequest* req = webkit_navigation_action_get_request(action);
          std::string uri = webkit_uri_request_get_uri(req);
          // The interface has no frames: a frame's first document is
          // about:blank or about:srcdoc, which the main frame never shows.
          if (uri.rfind("about:", 0) == 0) {
            // Returning TRUE after a decision stops WebKit from applying its default one.
            ZLOG_WARN(kTarget, "frame load refused");
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          if (!static_cast<GtkApp*>(data)->is_own_page(uri)) {
            ZLOG_WARN(kTarget, "navigation away from the application refused");
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
        }
        // A frame whose address is one of our own pages passes the navigation check above and is
        // stopped here, once its response arrives. Only the main frame's own document goes on.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
            !webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
          ZLOG_WARN(kTarget, "frame load refused");
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        // Whatever was not refused is left to WebKit's default handling.
        return FALSE;
      }),
      this);
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // The signal fires at several stages of one load. At the commit the new
                     // document has replaced the old one, so page_loaded() is called once for each
                     // document.
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     static_cast<GtkApp*>(self)->page_loaded();
                   }),
                   this);
  return view;
}

}  // namespace shell::gtk
