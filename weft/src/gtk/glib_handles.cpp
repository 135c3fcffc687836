/*
 * Unrefs WebKit's boxed values and carries a heap-held std::function through GLib's untyped
 * callback data.
 */
#include "glib_handles.hpp"

#include <webkit2/webkit2.h>

namespace weft::gtk {

void WebKitUnref::operator()(WebKitUserScript* script) const {
    webkit_user_script_unref(script);
}
void WebKitUnref::operator()(WebKitScriptDialog* dialog) const {
    webkit_script_dialog_unref(dialog);
}
void WebKitUnref::operator()(WebKitSecurityOrigin* origin) const {
    webkit_security_origin_unref(origin);
}

gpointer work_data(std::function<void()> work) {
    return new std::function<void()>(std::move(work));
}

gboolean run_work_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Removing the source makes GLib call its destroy notify, free_work, so the function must not
    // be deleted here as well.
    return G_SOURCE_REMOVE;
}

void free_work(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

} // namespace weft::gtk
