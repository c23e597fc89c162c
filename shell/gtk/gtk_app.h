#pragma once
// The GTK 3 / WebKitGTK 4.1 backend of the window shell, shared by its three
// files: application.cpp (the application, its window and main loop),
// web_view.cpp (the web view, the bridge's messages and the navigation policy)
// and scheme.cpp (the custom scheme that serves the embedded files). The
// bridge itself, the sequence of a run, the close of the window, the saving
// before a close or an exit and the scheme's answers are the engine's
// (shell/core/engine.h); these files only carry them. The arguments
// of a call into the page are made and released by call_arguments.h.
//
// Threads: GTK and WebKit are touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/core/engine.h"

namespace shell::gtk {

inline constexpr std::string_view kTarget = "zorvi_shell::webview";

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

  // AppHandle
  std::shared_ptr<Window> get_window(std::string_view label) override {
    std::lock_guard lock(windows_mutex_);
    if (main_window_ && main_window_->open && main_window_->label() == label) return main_window_;
    return nullptr;
  }
  void run_on_main(std::function<void()> fn) override { add_idle(G_PRIORITY_DEFAULT, std::move(fn)); }

 protected:
  // Engine
  void run_on_main_first(std::function<void()> fn) override { add_idle(G_PRIORITY_HIGH, std::move(fn)); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
  std::string post_expression() const override;
  void post_batch(std::string batch, std::function<void()> done) override;
  bool call_page_function(const char* body, std::function<void(std::string error, bool returned_false)> done) override;
  std::string page_address() const override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }
  void start_toolkit() override;
  void show_window() override { create_main_window(); }
  void run_loop() override { gtk_main(); }
  void quit_loop() override { gtk_main_quit(); }
  void destroy_window() override;

 private:
  static void add_idle(int priority, std::function<void()> fn);
  void create_main_window();
  // web_view.cpp
  WebKitWebView* create_web_view();
  void describe(WebKitApplicationInfo* info) const;
  void on_message(WebKitJavascriptResult* result);
  // scheme.cpp
  void register_scheme();
  void serve(WebKitURISchemeRequest* request);

  bool automation_ = false;

  std::mutex windows_mutex_;
  std::shared_ptr<MainWindow> main_window_;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
};

}  // namespace shell::gtk
