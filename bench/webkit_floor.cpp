// The floor for the desktop program's start-up on this stack: one GTK window,
// one WebKit web view, a one-line page from memory, nothing else. Built like
// the program and set up with the same rendering choices, so that
// scripts/bench-startup.sh can put the two side by side. It prints the same
// moments as onsetra-startup-probe, through the same code (startup_marks.h).
//   onsetra-webkit-floor [--page FILE]
// With --page the view shows that file's HTML instead of the one-line page, so
// the cost of a page can be told apart from the cost of the program around it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/gtk_webkitgtk/startup_marks.h"

namespace {

constexpr const char* kPage =
    "<body style='margin:0;background:#0b1020'><div style='margin:24px 100px;height:340px;"
    "border-radius:14px;background:#121a2e;color:#fff;font:600 40px sans-serif;text-align:center;"
    "padding-top:60px'>Onsetra</div></body>";

}  // namespace

int main(int argc, char** argv) {
  gchar* page_from_file = nullptr;
  if (argc == 3 && g_strcmp0(argv[1], "--page") == 0) {
    GError* error = nullptr;
    if (!g_file_get_contents(argv[2], &page_from_file, nullptr, &error)) {
      std::fprintf(stderr, "onsetra-webkit-floor: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: onsetra-webkit-floor [--page FILE]\n");
    return 2;
  }
  // As the program does: no GPU for the page, so no DMA-BUF renderer either.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 860, 420);
  onsetra::gtk::mark_window_mapped(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "settings", settings, nullptr));
  onsetra::gtk::mark_page_loaded_and_painted(WEBKIT_WEB_VIEW(view), content);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            page_from_file != nullptr ? page_from_file : kPage, nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(page_from_file);
  return 0;
}
