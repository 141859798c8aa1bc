// Serves the built-in asset set to the web view under onsetra://app/.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/asset_set.h"

namespace onsetra::gtk {

// `assets` must outlive the context; the built-in set is static data.
void register_built_in_scheme(WebKitWebContext* context, const AssetSet* assets);

}  // namespace onsetra::gtk
