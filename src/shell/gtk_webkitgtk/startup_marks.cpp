#include "shell/gtk_webkitgtk/startup_marks.h"

#include <cstdio>

namespace onsetra::gtk {
namespace {

// Two animation frames after the document's end: the second callback runs once
// the first frame holding the page has been produced.
constexpr const char* kPaintedScript =
    "requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.startupMark.postMessage('page-painted')));";

void print_mark(const char* name) {
  std::fprintf(stderr, "%s %lld\n", name, static_cast<long long>(g_get_real_time()));
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  print_mark("window-mapped");
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) print_mark("page-loaded");
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  print_mark("page-painted");
}

}  // namespace

void mark_window_mapped(GtkWindow* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

void mark_page_loaded_and_painted(WebKitWebView* view, WebKitUserContentManager* content) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "startupMark");
  g_signal_connect(content, "script-message-received::startupMark", G_CALLBACK(on_painted),
                   nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(kPaintedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace onsetra::gtk
