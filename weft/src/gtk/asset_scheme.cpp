#include "asset_scheme.hpp"

#include "glib_handles.hpp"
#include "weft/asset_origin.hpp"

namespace weft::gtk {
namespace {

constexpr const char* asset_scheme = "weft";

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const AssetTable*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The engine keeps pages of other schemes off the private origin, except for their
    // synchronous XMLHttpRequests; those name the page's origin in the Origin header.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    auto* answer = user_data<AssetResponse>(
        respond_with_asset(assets, path ? path : "", origin ? origin : ""));

    GBytesHandle bytes(g_bytes_new_with_free_func(answer->body.data(), answer->body.size(),
                                                  delete_user_data<AssetResponse>, answer));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        adopt(webkit_uri_scheme_response_new(stream.get(), gint64(answer->body.size())));
    webkit_uri_scheme_response_set_status(response.get(), guint(answer->status),
                                          answer->reason.c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), answer->content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets) {
    webkit_web_context_register_uri_scheme(context, asset_scheme, serve_asset,
                                           user_data<AssetTable>(assets),
                                           delete_user_data<AssetTable>);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Display-isolated: pages of other schemes can neither load, frame, link to nor redirect to
    // the private origin, so only the program itself directs a web view to its own pages. (As a
    // "local" scheme, the start page's own module script would fail the cross-origin check.)
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, asset_scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
}

} // namespace weft::gtk
