// The web-process end of the bridge's channel. Each frame's page world gets a function,
// __weftChannel__(address, headerFields, body, settle), which the bridge's page script takes
// for itself before any page script runs. It sends the call to the window with the origin of
// the document the function was made for, read in a script world of Weft's own where no page
// script can change what `self.origin` answers, so the page can name neither the origin nor
// the frame. A function kept by a script after its frame moved on to another document speaks
// for nobody: the call is refused. The window decides and answers; `settle(ok, text)` gets the
// answer.
//
// Every request of a page to the bridge's scheme, ipc:, is cancelled here, before its body
// leaves the web process: with the extension loaded, all calls travel through the channel.

#include "gtk/web_process/bridge_channel.hpp"

#include "core/bridge/call_message.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/web_process/frame_document.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace weft::gtk {
namespace {

using namespace weft::bridge;

constexpr const char* channel_name = "__weftChannel__";

WebKitWebExtension* the_extension = nullptr;

// What a frame's function knows of its caller: its frame by a weak reference, since the
// function can outlive the frame in a script that kept it; its page; and the mark of the
// document it was made for.
struct FrameLink {
    FrameLink(WebKitFrame* frame, guint64 page, std::uint64_t document)
        : frame(frame), page(page), document(document) {}
    GObjectWeak<WebKitFrame> frame;
    guint64 page;
    std::uint64_t document;
};

struct PendingCall {
    GObjectRef<JSCValue> settle;
};

std::string string_of(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return {};
    return take_string(jsc_value_to_string(value));
}

void settle(JSCValue* callback, bool ok, std::string text) {
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        text = take_string(g_utf8_make_valid(text.data(), gssize(text.size())));
    }
    JSCContext* context = jsc_value_get_context(callback);
    auto value = adopt(jsc_value_new_string(context, text.c_str()));
    auto result = adopt(jsc_value_function_call(callback, G_TYPE_BOOLEAN, gboolean(ok),
                                                JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto pending = take_user_data<PendingCall>(data);
    auto reply = adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uay)"))) {
        guint32 status = 0;
        GVariant* got = nullptr;
        g_variant_get(parameters, "(u@ay)", &status, &got);
        GVariantHandle bytes(got);
        gsize size = 0;
        const char* text =
            static_cast<const char*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
        settle(pending->settle.get(), status == 200, std::string(text ? text : "", size));
    } else {
        settle(pending->settle.get(), false, "the window did not answer the call");
    }
}

// The page script's call: whether it was sent (the page script then waits for `settle`).
gboolean on_call(const char* address, JSCValue* header_fields, JSCValue* body, JSCValue* done,
                 gpointer data) {
    auto* link = static_cast<FrameLink*>(data);
    if (!address || !jsc_value_is_function(done) || !jsc_value_is_array(header_fields) ||
        !jsc_value_is_typed_array(body))
        return FALSE;
    WebKitWebPage* page = webkit_web_extension_get_page(the_extension, link->page);
    auto credited = page ? credited_origin(link->frame.get().get(), link->document)
                         : fail(ErrorKind::not_allowed, "the calling page is gone");
    if (!credited) {
        settle(done, false, credited.error().message);
        return TRUE;
    }
    const std::string& origin = *credited;

    // Names and values alternating (max_call_headers).
    constexpr std::int32_t most_fields = 2 * (max_call_headers + 1);
    auto length = adopt(jsc_value_object_get_property(header_fields, "length"));
    const std::int32_t count = jsc_value_is_number(length.get())
                                   ? std::clamp(jsc_value_to_int32(length.get()), 0, most_fields)
                                   : 0;
    std::vector<std::string> fields;
    fields.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto field = adopt(jsc_value_object_get_property_at_index(header_fields, guint(i)));
        fields.push_back(string_of(field.get()));
    }
    std::vector<std::string_view> views(fields.begin(), fields.end());
    if (views.size() % 2) views.pop_back();

    gsize body_size = 0;
    auto* body_data =
        static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(body, &body_size));
    std::span<const std::uint8_t> bytes(body_data, body_data ? body_size : 0);
    // A body over the limit stays here; its stated length has the window refuse the call.
    if (bytes.size() > max_call_body_bytes) bytes = {};
    auto message = encode_call_message(origin, address, views, bytes);
    if (!message) {
        settle(done, false, message.error().message);
        return TRUE;
    }
    auto* owned = user_data<std::vector<std::uint8_t>>(std::move(*message));
    GVariant* parameters =
        g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, owned->data(), owned->size(), TRUE,
                                delete_user_data<std::vector<std::uint8_t>>, owned);
    auto* pending = user_data<PendingCall>(retain(done));
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(call_message_name, parameters), nullptr, on_reply, pending);
    return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    auto context = adopt(webkit_frame_get_js_context(frame));
    if (!context) return;
    auto* link = user_data<FrameLink>(frame, webkit_web_page_get_id(page), mark_document(frame));
    auto function = adopt(jsc_value_new_function(
        context.get(), channel_name, G_CALLBACK(on_call), link, delete_user_data<FrameLink>,
        G_TYPE_BOOLEAN, 4, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    jsc_context_set_value(context.get(), channel_name, function.get());
}

// Every request a page of this process sends. The engine tells the extension a request's
// address only, not its method or body, so every request to the bridge's scheme is cancelled
// here: the page script calls through the channel, and a page's own request, a body of any
// size included, never reaches the window.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    return uri && g_ascii_strncasecmp(uri, "ipc:", 4) == 0;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

} // namespace

void offer_bridge_channel(WebKitWebExtension* extension) {
    the_extension = extension;
    watch_frame_documents();
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}

} // namespace weft::gtk
