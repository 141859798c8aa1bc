// Answers the web view's resource requests from the built-in asset set. Every
// request passes through here (the filter is "*"), so nothing the page asks for
// reaches the network: an asset of the built-in origin is served from memory,
// any other address is refused. Windows builds only.
#pragma once

#include <string>

#include "shell/asset_set.h"
#include "shell/win32_webview2/com_ref.h"
#include "shell/win32_webview2/webview2_interfaces.h"

namespace onsetra::win32 {

ComRef<webview2::ResourceResponse> answer_resource_request(
    webview2::WebViewEnvironment* environment, AssetSet assets, const std::string& uri);

}  // namespace onsetra::win32
