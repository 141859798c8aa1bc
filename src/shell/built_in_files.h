// The page and the icons, compiled into the program from ui/ and icons/.
#pragma once

#include "shell/asset_set.h"

namespace onsetra {

AssetSet built_in_page();   // /index.html, /main.js, /styles.css
AssetSet built_in_icons();  // the application icon as PNG, one per size

}  // namespace onsetra
