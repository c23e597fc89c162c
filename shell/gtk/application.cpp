// The application of the GTK backend: its toolkit and main loop, the window
// "main" and the backend's factory. The web view is web_view.cpp's, the scheme scheme.cpp's.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/backend.h"
#include "shell/core/error.h"
#include "shell/core/log.h"
#include "shell/core/process_args.h"
#include "shell/gtk/gtk_app.h"

namespace shell::gtk {

void GtkApp::add_idle(int priority, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::run_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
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

  // The web view's processes start with the page's first load: made with a
  // umask of 077, they write the local storage (the session's tokens), the
  // caches and their folders for the user alone, for as long as they run.
  // Nothing else of this process creates files meanwhile (no page has called
  // yet), and the umask is given back at once.
  mode_t umask_before = umask(077);
  view_ = create_web_view();
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_));
  // A close goes to the engine, which lets the page write its pending saves
  // first and then destroys the window (destroy_window).
  g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->close_requested();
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
                     app->window_destroyed();
                   }),
                   this);
  {
    std::lock_guard lock(windows_mutex_);
    main_window_ = window;
  }
  webkit_web_view_load_uri(view_, start_address().c_str());
  umask(umask_before);
  gtk_widget_show_all(widget);
}

void GtkApp::destroy_window() {
  GtkWindow* widget = nullptr;
  {
    std::lock_guard lock(windows_mutex_);
    if (main_window_) widget = main_window_->widget;
  }
  if (widget) gtk_widget_destroy(GTK_WIDGET(widget));
}

void GtkApp::start_toolkit() {
  const auto& args = process_args();
  automation_ =
      context().build_kind == BuildKind::Test && std::find(args.begin(), args.end(), "--automation") != args.end();
  if (!gtk_init_check(nullptr, nullptr)) throw Error("failed to initialise GTK: no display");
}

}  // namespace shell::gtk

namespace shell {

std::unique_ptr<Engine> make_backend(ApplicationContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                                     CommandTable commands) {
  return std::make_unique<gtk::GtkApp>(std::move(context), std::move(plugins), std::move(commands));
}

}  // namespace shell
