// The X server going away while the window is up. GDK's own handler says why
// only at debug level and ends the process with status 1, so the program
// ended without a word; this one has the cause reported first, as a failure to
// start is. On Wayland GDK says why itself, and nothing changes there.
#pragma once

#include <gdk/gdk.h>

#include <string_view>

#include "shell/webview_shell.h"

namespace onsetra::gtk {

// The cause handed to the reporter.
inline constexpr std::string_view kLostDisplay = "lost the connection to the display";

// From now on, losing the connection to `display` calls `*report` (when it
// holds a function) with kLostDisplay and then ends the process with status 1.
// `report` must live as long as the connection. Displays other than X11 are
// left as they are.
void report_lost_display(GdkDisplay* display, const FatalErrorReporter* report);

}  // namespace onsetra::gtk
