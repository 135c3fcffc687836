#include "site_permissions.hpp"

#include "core/chrome/permission_answers.hpp"
#include "desktop_notifications.hpp"
#include "gtk/glib_handles.hpp"
#include "site_question.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>

namespace weft::gtk {
namespace {

constexpr const char* answers_key = "weft-site-permissions";

// The answers of one web context, read from its data folder when first needed.
struct ContextAnswers {
    std::string file;
    std::unique_ptr<PermissionAnswers> answers;

    PermissionAnswers& get() {
        if (!answers) {
            answers = std::make_unique<PermissionAnswers>(file);
            (void)answers->load(); // an unreadable file means nothing was answered yet
        }
        return *answers;
    }
};

ContextAnswers* answers_of(WebKitWebContext* context) {
    return attached<ContextAnswers>(context, answers_key);
}

std::optional<SitePermission> kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return SitePermission::notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return SitePermission::geolocation;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
        bool video = webkit_user_media_permission_is_for_video_device(media);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        if (video && audio) return SitePermission::camera_and_microphone;
        if (video) return SitePermission::camera;
        if (audio) return SitePermission::microphone;
    }
    return std::nullopt;
}

// One question on screen: the request waits for it and is answered once.
struct Question {
    GObjectRef<WebKitPermissionRequest> request;
    GObjectRef<WebKitWebContext> context;
    std::string origin;
    SitePermission permission;
    bool remember;
    bool answered = false;

    ~Question() {
        if (!answered) webkit_permission_request_deny(request.get());
    }
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* question = static_cast<Question*>(data);
    bool allowed = response == GTK_RESPONSE_ACCEPT;
    bool refused = response == GTK_RESPONSE_REJECT;
    question->answered = true;
    if (allowed)
        webkit_permission_request_allow(question->request.get());
    else
        webkit_permission_request_deny(question->request.get());
    if ((allowed || refused) && question->remember && answers_of(question->context.get()))
        (void)answers_of(question->context.get())
            ->get()
            .remember(question->origin, question->permission, allowed);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& origin,
         SitePermission permission, bool remember) {
    GtkWidget* dialog =
        new_site_question(GTK_WIDGET(view), chrome::permission_question(origin, permission));
    // Destroyed unanswered (with its window): the request is denied and nothing is remembered.
    auto* question =
        attach<Question>(dialog, "weft-question", retain(request),
                         retain(webkit_web_view_get_context(view)), origin, permission, remember);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), question);
    g_object_set_data(G_OBJECT(view), "weft-permission-question", dialog);
    g_signal_connect_object(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, WebKitWebView* v) {
                                g_object_set_data(G_OBJECT(v), "weft-permission-question", nullptr);
                            }),
                            view, G_CONNECT_DEFAULT);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    auto permission = kind_of(request);
    std::string origin = origin_of_uri(webkit_web_view_get_uri(view));
    ContextAnswers* answers = answers_of(webkit_web_view_get_context(view));
    if (!permission || origin.empty() || origin == "null" || !answers) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // One question per window at a time: requests made meanwhile are refused unasked.
    if (g_object_get_data(G_OBJECT(view), "weft-permission-question")) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    bool remember = !webkit_web_view_is_ephemeral(view);
    if (auto known = remember ? answers->get().answer(origin, *permission) : std::nullopt) {
        if (*known)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }
    ask(view, request, origin, *permission, remember);
    return TRUE;
}

// Tells the engine the remembered notification answers, so that a page's
// Notification.permission reads them at once after a restart.
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
    ContextAnswers* answers = answers_of(context);
    if (!answers) return;
    auto to_list = [](const std::vector<std::string>& origins) {
        GListOf<WebKitSecurityOrigin, WebKitUnref> list;
        for (const auto& text : origins)
            list.prepend(WebKitHandle<WebKitSecurityOrigin>(
                webkit_security_origin_new_for_uri(text.c_str())));
        return list;
    };
    auto allowed = to_list(answers->get().origins(SitePermission::notifications, true));
    auto denied = to_list(answers->get().origins(SitePermission::notifications, false));
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), denied.get());
}

} // namespace

PermissionAnswers* remembered_answers(WebKitWebView* view) {
    if (!view || webkit_web_view_is_ephemeral(view)) return nullptr;
    ContextAnswers* answers = answers_of(webkit_web_view_get_context(view));
    return answers ? &answers->get() : nullptr;
}

void handle_site_permissions(WebKitWebContext* context) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    const char* folder = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
    if (!folder) return; // an ephemeral context keeps no answers and asks nothing: it refuses
    auto* answers = attach<ContextAnswers>(context, answers_key);
    answers->file = take_string(g_build_filename(folder, "site-permissions", nullptr));
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

void watch_site_permissions(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    show_desktop_notifications(view);
}

} // namespace weft::gtk
