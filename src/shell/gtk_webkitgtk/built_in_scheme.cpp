/*
 * Answers the web view's requests for the built-in scheme from an asset set in memory.
 * Registration marks the scheme secure and CORS-enabled on the context and hands WebKit the
 * callback together with the set's address. For each request the callback checks the URI, finds
 * the asset, and finishes the request with either its bytes or a not-found error.
 */
#include "shell/gtk_webkitgtk/built_in_scheme.h"

#include <string>

#include "shell/gtk_webkitgtk/gobject_ptr.h"
#include "shell/navigation_policy.h"

namespace onsetra::gtk {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* assets = static_cast<const AssetSet*>(user_data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // The whole URI must pass the navigation policy before its path is looked up, because the path
  // alone does not tell which host was asked for.
  const Asset* asset = decide_navigation({.uri = uri}) == NavigationVerdict::Load
                           ? find_asset(*assets, webkit_uri_scheme_request_get_path(request))
                           : nullptr;
  if (asset == nullptr) {
    // Both a refused URI and an unknown path end here, with the same error.
    const GErrorPtr error{g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not built in",
                                      std::string{uri}.c_str())};
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The bytes are static, so the stream borrows them without a copy.
  const GObjectPtr<GInputStream> stream{g_memory_input_stream_new_from_data(
      asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr)};
  const GObjectPtr<WebKitURISchemeResponse> response{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size()))};
  // Set before the response is handed over, with the type taken from the asset's own path.
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              std::string{mime_type_for(asset->path)}.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_built_in_scheme(WebKitWebContext* context, const AssetSet* assets) {
  const std::string scheme{kBuiltInScheme};
  // Secure, so the page is a secure context like a file would be; CORS-enabled,
  // because module scripts are always fetched in CORS mode.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The cast only fits the set through the untyped user data; serve_asset reads it as const again.
  // With no destroy callback, the context never frees it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset,
                                         const_cast<AssetSet*>(assets), nullptr);
}

}  // namespace onsetra::gtk
