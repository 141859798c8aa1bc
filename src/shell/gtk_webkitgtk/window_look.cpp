/*
 * Dresses a GtkWindow in two independent steps: a colour becomes a small CSS rule, and PNG bytes
 * held in memory are decoded into its icon list.
 */
#include "shell/gtk_webkitgtk/window_look.h"

#include <string>

#include "shell/gtk_webkitgtk/gobject_ptr.h"

namespace onsetra::gtk {

void paint_window_background(GtkWindow* window, const GdkRGBA& colour) {
  // The text is CSS notation, such as rgb(11,16,32), so it fits into the rule unchanged.
  const GCharPtr colour_text{gdk_rgba_to_string(&colour)};
  const std::string css = std::string{"window { background-color: "} + colour_text.get() + "; }";
  const GObjectPtr<GtkCssProvider> provider{gtk_css_provider_new()};
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  // On this window's style only, so the dialogs keep the system's theme.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_window_icons(GtkWindow* window, AssetSet icons) {
  GList* pixbufs = nullptr;
  for (const Asset& icon : icons) {
    const GObjectPtr<GdkPixbufLoader> loader{gdk_pixbuf_loader_new_with_type("png", nullptr)};
    const auto* bytes = reinterpret_cast<const guchar*>(icon.bytes.data());
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), bytes, icon.bytes.size(), nullptr) &&
                        gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The loader drops its own reference when it goes at the end of this pass, so the list takes
    // another. An icon that does not decode is skipped.
    if (pixbuf != nullptr) pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
  }
  gtk_window_set_icon_list(window, pixbufs);
  // The window keeps references of its own, so ours go with the list.
  g_list_free_full(pixbufs, g_object_unref);
}

}  // namespace onsetra::gtk
