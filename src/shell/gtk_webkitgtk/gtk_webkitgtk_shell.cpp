// The shell on GTK 3 and WebKitGTK 4.1: one window holding one web view, the
// built-in page served from memory through a custom scheme, and the main loop
// running until that window is closed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/gtk_webkitgtk/built_in_scheme.h"
#include "shell/gtk_webkitgtk/command_bridge.h"
#include "shell/gtk_webkitgtk/gobject_ptr.h"
#include "shell/gtk_webkitgtk/gtk_dialog_service.h"
#include "shell/gtk_webkitgtk/lost_display.h"
#include "shell/gtk_webkitgtk/navigation_guard.h"
#include "shell/gtk_webkitgtk/window_look.h"
#include "shell/navigation_policy.h"
#include "shell/webview_shell.h"

#ifdef ONSETRA_MEASURE_STARTUP
#include "shell/gtk_webkitgtk/startup_marks.h"
#endif

namespace onsetra::gtk {
namespace {

class GtkWebKitShell final : public WebViewShell {
 private:
  DialogService& register_dialog_service_impl() override { return dialogs_; }

  void register_link_opener_impl(LinkOpener opener) override {
    if (opener) {
      link_opener_ = std::move(opener);
      return;
    }
    link_opener_ = [this](const std::string& uri) {
      // A link that no application takes is simply not opened: the page has
      // nowhere to show such a failure and the native side logs nothing.
      gtk_show_uri_on_window(window_, uri.c_str(), GDK_CURRENT_TIME, nullptr);
    };
  }

  void register_command_handler_impl(PageCommands commands) override {
    commands_ = std::move(commands);
  }

  void register_fatal_error_reporter_impl(FatalErrorReporter reporter) override {
    fatal_error_reporter_ = std::move(reporter);
  }

  std::expected<void, std::string> build_impl(const AppConfig& config) override {
    config_ = config;
    // Before GTK starts, so that the window's class on X11 and its application
    // id on Wayland are the id the desktop file names.
    g_set_prgname(std::string{config.identity.application_id}.c_str());
    g_set_application_name(std::string{config.identity.product_name}.c_str());
    // The page is drawn without the GPU (see add_web_view), so WebKit's DMA-BUF
    // renderer, which hands GPU buffers from the web process to this one, would
    // carry nothing; setting it up still costs about 0.1 s of start-up. WebKit
    // takes this setting only from the environment; a value the user set wins.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // No arguments are passed on: the program reads none, GTK's included.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open display");
    report_lost_display(gdk_display_get_default(), &fatal_error_reporter_);
    // The file choosers would otherwise record every picked file in the
    // user's recently-used list; the program keeps nothing of a run.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    if (!g_application_id_is_valid(std::string{config.identity.application_id}.c_str())) {
      return std::unexpected("invalid application id");
    }
    return {};
  }

  // A plain GTK main loop, not a GtkApplication: the program claims no
  // uniqueness, exports no actions and needs no session bus, and the
  // application object alone cost about 10 ms before the first paint. The
  // window's class on X11 and its application id on Wayland come from the
  // program name set in build().
  std::expected<void, std::string> run_impl() override {
    g_idle_add_full(G_PRIORITY_HIGH, on_loop_started, this, nullptr);
    gtk_main();
    if (window_error_) return std::unexpected(*window_error_);
    return {};
  }

  static gboolean on_loop_started(gpointer user_data) {
    auto* shell = static_cast<GtkWebKitShell*>(user_data);
    shell->quit_on_failure(shell->create_window());
    return G_SOURCE_REMOVE;
  }

  // A step of start-up that fails ends the main loop, and run() returns its
  // message.
  void quit_on_failure(const std::expected<void, std::string>& step) {
    if (step) return;
    window_error_ = step.error();
    gtk_main_quit();
  }

  std::expected<void, std::string> create_window() {
    const WindowSettings& settings = config_.window;
    if (!gdk_rgba_parse(&background_, std::string{settings.background_colour}.c_str())) {
      return std::unexpected("invalid window background colour");
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window_ = GTK_WINDOW(window);
    dialogs_.set_parent_window(window_);
    gtk_window_set_role(window_, std::string{settings.label}.c_str());
    gtk_window_set_title(window_, std::string{settings.title}.c_str());
    gtk_window_set_default_size(window_, settings.inner_width, settings.inner_height);
    paint_window_background(window_, background_);
    set_window_icons(window_, config_.icons);
#ifdef ONSETRA_MEASURE_STARTUP
    mark_window_mapped(window_);
#endif
    // Starting WebKit takes a few hundred milliseconds before the web process
    // is even spawned; the window goes up first, already in the page's colour,
    // and the web view follows once it is on screen.
    map_handler_ = g_signal_connect(window, "map-event", G_CALLBACK(on_window_mapped), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    gtk_widget_show(window);
    return {};
  }

  // Closing the window ends the main loop. It can be closed while a command
  // waits in a dialog: that command still finishes first, and the dialogs it
  // shows next must not name the destroyed window as parent.
  static void on_window_destroyed(GtkWidget*, gpointer user_data) {
    auto* shell = static_cast<GtkWebKitShell*>(user_data);
    shell->window_ = nullptr;
    shell->dialogs_.set_parent_window(nullptr);
    gtk_main_quit();
  }

  static gboolean on_window_mapped(GtkWidget* window, GdkEvent*, gpointer user_data) {
    auto* shell = static_cast<GtkWebKitShell*>(user_data);
    g_signal_handler_disconnect(window, shell->map_handler_);
    // At idle priority, after the window's first frame has been drawn.
    g_idle_add(on_first_frame_drawn, shell);
    return FALSE;
  }

  static gboolean on_first_frame_drawn(gpointer user_data) {
    auto* shell = static_cast<GtkWebKitShell*>(user_data);
    shell->quit_on_failure(shell->add_web_view());
    return G_SOURCE_REMOVE;
  }

  std::expected<void, std::string> add_web_view() {
    // Nothing of the page survives the process: no cache, no storage on disk.
    const GObjectPtr<WebKitWebContext> context{webkit_web_context_new_ephemeral()};
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_built_in_scheme(context.get(), &config_.page);
    const GObjectPtr<WebKitUserContentManager> content{webkit_user_content_manager_new()};
    install_command_bridge(content.get(), &commands_);

    // One static card gains nothing from GPU compositing, and setting the GPU
    // up costs the web process about 0.1 s before the first paint.
    const GObjectPtr<WebKitSettings> settings{webkit_settings_new()};
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), "settings",
                                              settings.get(), nullptr));
    if (view == nullptr) return std::unexpected("cannot create the web view");
    webkit_web_view_set_background_color(view, &background_);
    guard_navigation(view, &link_opener_);
#ifdef ONSETRA_MEASURE_STARTUP
    mark_page_loaded_and_painted(view, content.get());
#endif
    const std::string start_uri =
        std::string{kBuiltInOrigin} + std::string{config_.window.start_page};
    webkit_web_view_load_uri(view, start_uri.c_str());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return {};
  }

  GtkDialogService dialogs_;
  LinkOpener link_opener_;
  PageCommands commands_;
  FatalErrorReporter fatal_error_reporter_;
  AppConfig config_;
  GtkWindow* window_ = nullptr;  // owned by GTK from creation until destroyed
  GdkRGBA background_{};
  gulong map_handler_ = 0;
  std::optional<std::string> window_error_;
};

}  // namespace
}  // namespace onsetra::gtk

namespace onsetra {

std::unique_ptr<WebViewShell> make_webview_shell() {
  return std::make_unique<gtk::GtkWebKitShell>();
}

}  // namespace onsetra
