/* What a page-to-native round trip costs in this engine without the command bridge's transport:
 * a bare GTK + WebKitGTK window whose page calls a script message handler that replies with the
 * greeting (WebKit's own channel: one message each way, no resource load). The page is the
 * bridge benchmark's, served from the folder given, with transport=message in its fragment.
 *
 *     message_roundtrip PAGES_DIR URL      e.g. bench/pages "bench://pages/bridge.html#..." */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* pages_dir;

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
    (void)manager;
    (void)data;
    char* name = jsc_value_to_string(value);
    char* text = g_strconcat("Hello, ", name, "! You've been greeted from C++!", NULL);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    g_free(name);
    return TRUE;
}

static void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    const char* path = webkit_uri_scheme_request_get_path(request);
    char* base = g_path_get_basename(path && *path ? path : "/");
    char* file = g_build_filename(pages_dir, base, NULL);
    char* body = NULL;
    gsize size = 0;
    GError* error = NULL;
    if (g_file_get_contents(file, &body, &size, &error)) {
        GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
        webkit_uri_scheme_request_finish(request, stream, (gint64)size,
                                         g_str_has_suffix(base, ".js") ? "text/javascript"
                                                                       : "text/html");
        g_object_unref(stream);
    } else {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_free(file);
    g_free(base);
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    pages_dir = argv[1];
    gtk_init(NULL, NULL);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bench", serve_page, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bench");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                     NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
