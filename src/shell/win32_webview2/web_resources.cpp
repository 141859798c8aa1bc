#include "shell/win32_webview2/web_resources.h"

#include <shlwapi.h>

#include <limits>
#include <string_view>

#include "fs/windows_text.h"
#include "shell/navigation_policy.h"

namespace onsetra::win32 {
namespace {

// The asset path of a built-in address: what follows the origin, without its
// query or fragment; "/" is the start page's folder and names no asset.
std::string_view asset_path(std::string_view uri) {
  std::string_view path = uri.substr(kBuiltInOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path;
}

ComRef<webview2::ResourceResponse> respond(webview2::WebViewEnvironment* environment,
                                           IStream* content, int status, const wchar_t* reason,
                                           const std::wstring& headers) {
  ComRef<webview2::ResourceResponse> response;
  environment->CreateWebResourceResponse(content, status, reason, headers.c_str(), response.put());
  return response;
}

}  // namespace

ComRef<webview2::ResourceResponse> answer_resource_request(
    webview2::WebViewEnvironment* environment, AssetSet assets, const std::string& uri) {
  if (decide_navigation({.uri = uri}) != NavigationVerdict::Load) {
    return respond(environment, nullptr, 403, L"Forbidden", L"");
  }
  const Asset* asset = find_asset(assets, asset_path(uri));
  if (asset == nullptr || asset->bytes.size() > std::numeric_limits<UINT>::max()) {
    return respond(environment, nullptr, 404, L"Not Found", L"");
  }
  const ComRef<IStream> content = ComRef<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(asset->bytes.data()), static_cast<UINT>(asset->bytes.size())));
  if (!content) return respond(environment, nullptr, 500, L"Internal Server Error", L"");
  // The type from the name, never sniffed: module scripts need theirs.
  const std::wstring headers = L"Content-Type: " + wide_from_utf8(mime_type_for(asset->path)) +
                               L"\r\n" + L"Cache-Control: no-store";
  return respond(environment, content.get(), 200, L"OK", headers);
}

}  // namespace onsetra::win32
