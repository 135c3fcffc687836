// The web-process end of the link hint's keyboard half: in a script world of its own, where no
// page script reaches its listeners or its function, every frame's document is watched for the
// focus entering or leaving a link, and the window is told the link's address.

#include "gtk/web_process/link_focus.hpp"

#include "gtk/glib_handles.hpp"
#include "gtk/web_process/extension_protocol.hpp"

#include <cstring>

namespace weft::gtk {
namespace {

constexpr const char* report_name = "__weftLinkFocus";

// Reports the address of a link (an `a` or `area` with an address, or what such a link holds)
// that the focus entered, and "" when it left one. Only the engine's own focus events count.
constexpr const char* watch_script = R"((report) => {
  const linkOf = (node) => {
    for (; node; node = node.parentElement) {
      if ((node.localName === "a" || node.localName === "area") && typeof node.href === "string" &&
          node.href) return node;
    }
    return null;
  };
  document.addEventListener("focusin", (event) => {
    if (!event.isTrusted) return;
    const link = linkOf(event.target);
    report(link ? link.href : "");
  }, true);
  document.addEventListener("focusout", (event) => {
    if (event.isTrusted && linkOf(event.target)) report("");
  }, true);
})";

WebKitWebExtension* the_extension = nullptr;
WebKitScriptWorld* world = nullptr;

void on_report(const char* address, gpointer page_id) {
    WebKitWebPage* page = webkit_web_extension_get_page(the_extension, GPOINTER_TO_SIZE(page_id));
    if (!page || !address || std::strlen(address) > max_link_focus_bytes) return;
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(link_focus_message, g_variant_new_string(address)), nullptr,
        nullptr, nullptr);
}

void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    gpointer page_id = GSIZE_TO_POINTER(webkit_web_page_get_id(page));
    auto watch = adopt(jsc_context_evaluate(context.get(), watch_script, -1));
    auto report = adopt(jsc_value_new_function(context.get(), report_name, G_CALLBACK(on_report),
                                               page_id, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING));
    if (watch && jsc_value_is_function(watch.get()))
        auto done =
            adopt(jsc_value_function_call(watch.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

} // namespace

void report_link_focus(WebKitWebExtension* extension) {
    the_extension = extension;
    world = webkit_script_world_new_with_name("weft-link-focus");
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
}

} // namespace weft::gtk
