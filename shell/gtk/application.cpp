// The GTK 3 / WebKitGTK 4.1 backend of the window shell: the window "main",
// its web view and the custom scheme that serves the embedded files. The
// bridge itself (the check of calls, the outgoing queue) is the engine's
// (shell/core/engine.h); this file only carries its messages.
//
// Threads: GTK and WebKit are touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/core/assets.h"
#include "shell/core/bridge_script.h"
#include "shell/core/builder.h"
#include "shell/core/engine.h"
#include "shell/core/error.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/process_args.h"
#include "shell/plugins.h"

namespace shell {

namespace {

constexpr std::string_view kTarget = "zorvi_shell::webview";
// Before the window closes or the program ends, the page writes what it holds:
// it answers when the writes are done (false: a document could not be saved
// and the page asks to stay open once); this is the longest the host waits.
constexpr guint kSavePageTimeoutMs = 5000;
constexpr const char* kSavePageScript =
    "const save = window.__ZORVI_SAVE_BEFORE_EXIT__;"
    "if (typeof save === 'function') return (await save()) !== false;"
    "return true;";

class GtkApp;

class MainWindow final : public Window {
 public:
  MainWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  bool set_focus() override;

  GtkWindow* widget = nullptr;  // main thread only
  std::atomic<bool> open{true};

 private:
  GtkApp& app_;
  std::string label_;
};

class GtkApp final : public Engine {
 public:
  using Engine::Engine;

  int run();

  // AppHandle
  std::shared_ptr<Window> get_window(std::string_view label) override {
    std::lock_guard lock(windows_mutex_);
    if (main_window_ && main_window_->open && main_window_->label() == label) return main_window_;
    return nullptr;
  }

  void run_on_main(std::function<void()> fn) override { add_idle(G_PRIORITY_DEFAULT, std::move(fn)); }
  void save_page(std::function<void(bool leave)> done) override;

 protected:
  // Engine
  void run_on_main_first(std::function<void()> fn) override { add_idle(G_PRIORITY_HIGH, std::move(fn)); }
  void post_batch(const std::string& batch) override;
  std::string page_address() const override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }
  void show_window() override { create_main_window(); }
  void quit() override { gtk_main_quit(); }

 private:
  static void add_idle(int priority, std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  void create_main_window();
  WebKitWebView* create_web_view();
  // The program's name and version, as an automation session shows them.
  void describe(WebKitApplicationInfo* info) const {
    webkit_application_info_set_name(info, context().product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
  }
  void on_message(WebKitJavascriptResult* result);
  void serve(WebKitURISchemeRequest* request);

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    static_cast<GtkApp*>(self)->on_message(result);
  }

  bool automation_ = false;
  bool close_saving_ = false;  // the window's close waits for the page's writes

  std::mutex windows_mutex_;
  std::shared_ptr<MainWindow> main_window_;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
};

void GtkApp::save_page(std::function<void(bool leave)> done) {
  if (!view_) {
    done(true);
    return;
  }
  // Ends once, by the page's answer or by the time limit, whichever comes first.
  struct Saving {
    std::function<void(bool)> done;
    guint timer = 0;
    bool ended = false;
    void end(const char* why, bool leave = true) {
      if (ended) return;
      ended = true;
      if (why) ZLOG_WARN(kTarget, std::string("the page did not finish its writes before the exit: ") + why);
      if (!leave) ZLOG_WARN(kTarget, "a document could not be saved: the window stays open");
      done(leave);
    }
  };
  auto* saving = new Saving{std::move(done)};
  saving->timer = g_timeout_add(
      kSavePageTimeoutMs,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Saving*>(data);
        s->timer = 0;
        s->end("no answer in time");
        return G_SOURCE_REMOVE;
      },
      saving);
  webkit_web_view_call_async_javascript_function(
      view_, kSavePageScript, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Saving*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // Only a plain false keeps the window: anything else (no answer, an
        // error) closes as before.
        const bool stay = value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        std::string why = error ? error->message : "";
        if (error) g_error_free(error);
        if (s->timer) g_source_remove(s->timer);
        s->end(why.empty() ? nullptr : why.c_str(), !stay);
        delete s;  // after the time limit it was kept for this answer
      },
      saving);
}

bool MainWindow::set_focus() {
  if (!open) return false;
  app_.run_on_main([this] {
    if (!open || !widget) return;
    ZLOG_DEBUG(kTarget, "focus requested for window " + label_);
    gtk_window_present_with_time(widget, gtk_get_current_event_time());
  });
  return true;
}

void GtkApp::post_batch(const std::string& batch) {
  if (!view_) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "b", "s", batch.c_str());
  webkit_web_view_call_async_javascript_function(view_, kReceiveBatchScript, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

void GtkApp::on_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    receive({});  // refused like any message without the key
    return;
  }
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  receive(std::string_view(data ? data : "", data ? size : 0));
  if (bytes) g_bytes_unref(bytes);
}

void GtkApp::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (std::string(uri).rfind(context().scheme + "://localhost/", 0) != 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = resolve_asset(context().assets, path ? path : "/");
  std::string bytes = asset ? decompress_asset(*asset) : std::string();
  if (!asset || (bytes.empty() && asset->size != 0)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize length = bytes.size();
  GBytes* data = g_bytes_new_take(g_memdup2(bytes.data(), length), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string type(mime_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", content_policy().c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

WebKitWebView* GtkApp::create_web_view() {
  std::string data_dir = paths::app_data_dir(context().identifier) + "/webview";
  std::string cache_dir = paths::app_cache_dir(context().identifier) + "/webview";
  WebKitWebsiteDataManager* website_data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(website_data);
  g_object_unref(website_data);
  // Test builds only: web process extensions of the benchmarks (a page clock).
  if (const char* dir = std::getenv("ZORVI_TEST_WEB_EXTENSIONS"); dir && context().build_kind == BuildKind::Test)
    webkit_web_context_set_web_extensions_directory(web_context_, dir);

  webkit_web_context_register_uri_scheme(
      web_context_, context().scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->serve(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, context().scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context().scheme.c_str());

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
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string& handler = context().bridge_handler;
  g_signal_connect(content, ("script-message-received::" + handler).c_str(), G_CALLBACK(&GtkApp::on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str());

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
          const std::string& origin = static_cast<GtkApp*>(data)->origin();
          if (uri.rfind("about:", 0) == 0) {
            ZLOG_WARN(kTarget, "frame load refused");
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          if (uri.rfind(origin + "/", 0) != 0) {
            ZLOG_WARN(kTarget, "navigation away from the application refused");
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
            !webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
          ZLOG_WARN(kTarget, "frame load refused");
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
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
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     static_cast<GtkApp*>(self)->page_loaded();
                   }),
                   this);
  return view;
}

void GtkApp::create_main_window() {
  auto window = std::make_shared<MainWindow>(*this, context().window.label);
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->widget = GTK_WINDOW(widget);
  gtk_window_set_title(window->widget, context().window.title.c_str());
  gtk_window_set_default_size(window->widget, context().window.width, context().window.height);

  if (!context().icon_png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, context().icon_png.data(), context().icon_png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader);
      gtk_window_set_default_icon(icon);
      gtk_window_set_icon(window->widget, icon);
    }
    g_object_unref(loader);
  }

  view_ = create_web_view();
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_));
  // Closing the window first lets the page write its pending saves.
  g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                     auto* app = static_cast<GtkApp*>(self);
                     if (app->close_saving_) return TRUE;  // already on its way
                     app->close_saving_ = true;
                     app->save_page([app, w](bool leave) {
                       if (leave) {
                         gtk_widget_destroy(w);
                         return;
                       }
                       app->close_saving_ = false;  // stays open; the next close asks again
                     });
                     return TRUE;
                   }),
                   this);
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<GtkApp*>(self);
                     {
                       std::lock_guard lock(app->windows_mutex_);
                       if (app->main_window_) {
                         app->main_window_->open = false;
                         app->main_window_->widget = nullptr;
                       }
                     }
                     app->view_ = nullptr;
                     app->set_closing();
                     gtk_main_quit();
                   }),
                   this);
  {
    std::lock_guard lock(windows_mutex_);
    main_window_ = window;
  }
  webkit_web_view_load_uri(view_, start_address().c_str());
  gtk_widget_show_all(widget);
}

int GtkApp::run() {
  const auto& args = process_args();
  automation_ =
      context().build_kind == BuildKind::Test && std::find(args.begin(), args.end(), "--automation") != args.end();
  setup_plugins();
  if (!gtk_init_check(nullptr, nullptr)) throw Error("failed to initialise GTK: no display");
  show_window();
  gtk_main();
  set_closing();
  return exit_code();
}

}  // namespace

int Builder::run(ApplicationContext context) {
  // The application lives until the process ends: command tasks may still hold it.
  // The shell's own plug-ins come before the program's.
  std::vector<std::unique_ptr<Plugin>> all;
  all.push_back(plugins::app_info());
  all.push_back(plugins::path());
  for (auto& p : plugins_) all.push_back(std::move(p));
  auto* app = new GtkApp(std::move(context), std::move(all), std::move(commands_));
  return app->run();
}

}  // namespace shell
