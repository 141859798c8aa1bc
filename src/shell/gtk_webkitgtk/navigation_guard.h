// Keeps the web view on the built-in page: refuses every other navigation, in
// any frame, every new window and every drop, and hands clicked web and mail
// links to the link opener.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/webview_shell.h"

namespace onsetra::gtk {

// `opener` must outlive the view; an empty opener means links are refused too.
void guard_navigation(WebKitWebView* view, const LinkOpener* opener);

}  // namespace onsetra::gtk
