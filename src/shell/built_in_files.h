// The page and the icons, compiled into the program from ui/ and icons/.
#pragma once

#include "shell/asset_set.h"

namespace onsetra {

AssetSet built_in_page();   // /index.html, /main.js, /styles.css
AssetSet built_in_icons();  // the application icon as PNG, one per size
// /command_bridge.js, the bridge script of the WebView2 shell (Windows builds).
AssetSet built_in_bridge_script();

}  // namespace onsetra
