#include "shell/gtk_webkitgtk/lost_display.h"

#include <gdk/gdkx.h>
#include <unistd.h>

namespace onsetra::gtk {
namespace {

// Xlib calls this handler first and then the display's exit handler, which
// alone is given the reporter. GDK's handler, replaced here, ended the process
// before the exit handler was reached.
int leave_it_to_the_exit_handler(Display*) {
  return 0;
}

void report_and_end(Display*, void* reporter) {
  const auto* report = static_cast<const FatalErrorReporter*>(reporter);
  if (*report) (*report)(kLostDisplay);
  // Not exit(): what runs at exit would talk to the connection that is gone.
  ::_exit(1);
}

}  // namespace

void report_lost_display(GdkDisplay* display, const FatalErrorReporter* report) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(leave_it_to_the_exit_handler);
  // Xlib hands the data back untouched; it never writes through it.
  XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), report_and_end,
                         const_cast<FatalErrorReporter*>(report));
}

}  // namespace onsetra::gtk
