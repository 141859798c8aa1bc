#include "shell/gtk_webkitgtk/startup_marks.h"

#include <cstdio>

namespace onsetra::gtk {
namespace {

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::fprintf(stderr, "window-mapped %lld\n", static_cast<long long>(g_get_real_time()));
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) {
    std::fprintf(stderr, "page-loaded %lld\n", static_cast<long long>(g_get_real_time()));
  }
}

}  // namespace

void mark_window_mapped(GtkWindow* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

void mark_page_loaded(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace onsetra::gtk
