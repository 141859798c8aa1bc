// Only in builds made for measuring start-up: prints, on standard error, the
// wall-clock moments (microseconds since the epoch) at which the window was
// mapped, the page finished loading, the page was first painted with content
// (its first contentful paint, as the web view's paint timing reports it) and
// the page settled (the frame after the first one drawn once the document and
// its deferred scripts had run). The shipped program prints nothing.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace onsetra::gtk {

void mark_window_mapped(GtkWindow* window);
void mark_page_loaded_and_painted(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace onsetra::gtk
