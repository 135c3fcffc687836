#include "ipc_scheme.hpp"

#include "core/bridge/bridge_request.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <mutex>

namespace weft::gtk {
namespace {

constexpr const char* scheme = "ipc";

struct Answer {
    unsigned status = 200;
    std::string content_type;
    std::string body;
};

void finish(WebKitURISchemeRequest* request, const std::string& origin, const Answer& answer) {
    gsize size = answer.body.size();
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(answer.body.data(), size),
                                                               gssize(size), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Every caller may read its own answer; what it may call is decided by the check alone.
    if (!origin.empty()) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
        soup_message_headers_append(headers, "Vary", "Origin");
    }
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> out;
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) return out;
    std::uint8_t chunk[16384];
    while (true) {
        gssize read = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
        if (read <= 0) break;
        out.insert(out.end(), chunk, chunk + read);
    }
    g_object_unref(body);
    return out;
}

// Every header of the request, in the engine's order.
std::vector<std::pair<std::string, std::string>> all_headers(SoupMessageHeaders* headers) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!headers) return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                name, value);
        },
        &out);
    return out;
}

// A reply that finishes the request once, on the main thread, whichever thread gives it.
PageReply reply_for(WebKitURISchemeRequest* request, std::string origin) {
    struct Pending {
        WebKitURISchemeRequest* request;
        std::string origin;
        std::once_flag once;
        ~Pending() { g_object_unref(request); }
    };
    auto pending = std::make_shared<Pending>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                             std::move(origin));
    return [pending](CommandReply reply) {
        std::call_once(pending->once, [&] {
            Answer answer;
            if (reply) {
                answer.content_type = "application/json";
                answer.body = reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            } else {
                answer.status = 400;
                answer.content_type = "text/plain; charset=utf-8";
                answer.body = reply.error();
            }
            auto* work = new std::function<void()>(
                [pending, answer] { finish(pending->request, pending->origin, answer); });
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer data) {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                },
                work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        });
    };
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& sink = *static_cast<PageCallSink*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    std::string origin = header(headers, "Origin");
    std::string method = webkit_uri_scheme_request_get_http_method(request)
                             ? webkit_uri_scheme_request_get_http_method(request)
                             : "";
    if (method == "OPTIONS") return finish(request, origin, {204, "text/plain", ""});
    auto body = read_body(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto decoded =
        bridge::decode_transport_request({method, uri ? uri : "", all_headers(headers), body});
    if (!decoded)
        return finish(request, origin,
                      {decoded.error().status, "text/plain; charset=utf-8", decoded.error().text});

    PageCall call;
    call.call = std::move(*decoded);
    call.caller.origin = origin;
    call.caller.local = origin == local_origin;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        call.caller.window = label_of_view(view);
        call.caller.webview = call.caller.window; // one web view per window, of the same label
    }
    sink(std::move(call), reply_for(request, std::move(origin)));
}

} // namespace

std::string label_of_view(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!top || !gtk_widget_is_toplevel(top)) return "";
    auto* label = static_cast<std::string*>(g_object_get_data(G_OBJECT(top), "weft-label"));
    return label ? *label : "";
}

void register_ipc_scheme(WebKitWebContext* context, PageCallSink sink) {
    webkit_web_context_register_uri_scheme(
        context, scheme, on_request, new PageCallSink(std::move(sink)),
        [](gpointer data) { delete static_cast<PageCallSink*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

} // namespace weft::gtk
