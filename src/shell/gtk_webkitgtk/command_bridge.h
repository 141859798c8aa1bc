// The page's way to native code: `window.onsetraBridge.invoke(command, args)`
// returns a promise that resolves with the handler's text or rejects with its
// error text as a plain string.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/webview_shell.h"

namespace onsetra::gtk {

// `commands` must outlive the content manager.
void install_command_bridge(WebKitUserContentManager* content, const PageCommands* commands);

}  // namespace onsetra::gtk
