// How the window looks before and around the page: its background and icons.
#pragma once

#include <gtk/gtk.h>

#include "shell/asset_set.h"

namespace onsetra::gtk {

// Paints the window itself in the page's colour; the web view gets the same
// colour, so from the first frame to the page's own there is no white.
void paint_window_background(GtkWindow* window, const GdkRGBA& colour);

// Gives the window every built-in PNG icon; the window manager picks the size.
void set_window_icons(GtkWindow* window, AssetSet icons);

}  // namespace onsetra::gtk
