#include "bridge_channel.hpp"

#include "core/bridge/call_message.hpp"
#include "glib_handles.hpp"
#include "window_registry.hpp"

#include <cstring>
#include <memory>
#include <mutex>

namespace weft::gtk {
namespace {

constexpr const char* sink_key = "weft-bridge-channel";

// The reply: the answer's status and text.
void send_reply(WebKitUserMessage* message, const BridgeAnswer& answer) {
    GVariant* text =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, answer.body.data(), answer.body.size(), 1);
    webkit_user_message_send_reply(
        message, webkit_user_message_new(bridge::call_message_name,
                                         g_variant_new("(u@ay)", guint32(answer.status), text)));
}

// Replies once, on the main thread, whichever thread answers.
BridgeResponder responder_for(GObjectRef<WebKitUserMessage> message) {
    auto once = std::make_shared<std::once_flag>();
    return [message = std::move(message), once](BridgeAnswer answer) {
        std::call_once(*once, [&] {
            g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work_once,
                                       work_data([message, answer = std::move(answer)] {
                                           send_reply(message.get(), answer);
                                       }),
                                       free_work);
        });
    };
}

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), bridge::call_message_name) != 0)
        return FALSE;
    auto* sink = attached<BridgeMessageSink>(webkit_web_view_get_context(view), sink_key);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // The message holds the call's bytes: the call keeps a reference to it, as does the reply.
    auto held = retain(message);
    BridgeMessage call;
    // Anything but a byte string of at most the limit reaches the core as no bytes at all, which
    // it refuses as unreadable.
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const void* data = g_variant_get_fixed_array(parameters, &size, 1);
        if (size <= bridge::max_call_message_bytes)
            call.bytes = {static_cast<const std::uint8_t*>(data), size};
    }
    call.keep = std::make_shared<GObjectRef<WebKitUserMessage>>(held);
    call.window = WindowRegistry::label_of(GTK_WIDGET(view));
    if (!sink) {
        send_reply(message, {503, "text/plain", "the window takes no calls", {}});
        return TRUE;
    }
    (*sink)(std::move(call), responder_for(std::move(held)));
    return TRUE;
}

} // namespace

void register_bridge_channel(WebKitWebContext* context, BridgeMessageSink sink) {
    attach<BridgeMessageSink>(context, sink_key, std::move(sink));
}

void carry_page_calls(WebKitWebView* view) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), nullptr);
}

} // namespace weft::gtk
