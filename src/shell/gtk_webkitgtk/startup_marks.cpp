#include "shell/gtk_webkitgtk/startup_marks.h"

#include <cstdio>
#include <cstring>

namespace onsetra::gtk {
namespace {

// The first contentful paint, reported with its own moment; and two animation
// frames after the document's end, whose second callback runs once the first
// frame drawn after the page's scripts has been produced.
constexpr const char* kPaintedScript =
    "new PerformanceObserver((entries) => { for (const entry of entries.getEntries()) "
    "if (entry.name === 'first-contentful-paint') "
    "window.webkit.messageHandlers.startupMark.postMessage('page-painted ' + "
    "Math.round((performance.timeOrigin + entry.startTime) * 1000)); })"
    ".observe({type: 'paint', buffered: true});";
constexpr const char* kSettledScript =
    "requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.startupMark.postMessage('page-settled')));";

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

// A message is a mark's name, with the moment when the page measured it.
void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (std::strchr(text, ' ') != nullptr) {
    std::fprintf(stderr, "%s\n", text);
  } else {
    print_mark(text);
  }
  g_free(text);
}

void add_script(WebKitUserContentManager* content, const char* source,
                WebKitUserScriptInjectionTime when) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void mark_window_mapped(GtkWindow* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

void mark_page_loaded_and_painted(WebKitWebView* view, WebKitUserContentManager* content) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "startupMark");
  g_signal_connect(content, "script-message-received::startupMark", G_CALLBACK(on_mark), nullptr);
  add_script(content, kPaintedScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  add_script(content, kSettledScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
}

}  // namespace onsetra::gtk
