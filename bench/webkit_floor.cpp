// The floor for the desktop program's start-up on this stack: one GTK window,
// one WebKit web view, a one-line page from memory, nothing else. Built like
// the program and set up with the same rendering choices, so that
// scripts/bench-startup.sh can put the two side by side. It prints the same
// moments as onsetra-startup-probe, on standard error, in microseconds since
// the epoch: "window-mapped", "page-loaded", "page-painted" (the first
// contentful paint) and "page-settled" (the frame after the first one drawn once
// the document and its deferred scripts had run).
//   onsetra-webkit-floor [--page FILE]
// With --page the view shows that file's HTML instead of the one-line page, so
// the cost of a page can be told apart from the cost of the program around it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPage =
    "<body style='margin:0;background:#0b1020'><div style='margin:24px 100px;height:340px;"
    "border-radius:14px;background:#121a2e;color:#fff;font:600 40px sans-serif;text-align:center;"
    "padding-top:60px'>Onsetra</div></body>";

// As in onsetra-startup-probe: the first contentful paint, reported with its
// own moment; and two animation frames after the document's end, whose second
// callback runs once the first frame drawn after the page's scripts exists.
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
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "startupMark");
  g_signal_connect(content, "script-message-received::startupMark", G_CALLBACK(on_mark), nullptr);
  add_script(content, kPaintedScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  add_script(content, kSettledScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            page_from_file != nullptr ? page_from_file : kPage, nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(page_from_file);
  return 0;
}
