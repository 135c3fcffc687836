/*
 * Answers the permission requests of web views and keeps the answers per web context.
 * handle_site_permissions attaches a ContextAnswers to a context that has a data folder; its
 * presence later tells the other functions whether answers can be kept. Each request is sorted by
 * kind_of and passed to the window's permission questions with a callback that allows or denies
 * it, possibly later. Remembered notification answers also flow the other way, into the engine,
 * when it asks for them.
 */
#include "site_permissions.hpp"

#include "core/chrome/permission_answers.hpp"
#include "desktop_notifications.hpp"
#include "gtk/glib_handles.hpp"
#include "site_question.hpp"
#include "window_journeys.hpp"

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

    // The file is read once, on the first call, so the path must be set before then; later calls
    // return the same object.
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

// Gives no kind for requests outside the handled set, including screen capture and media requests
// for neither camera nor microphone.
std::optional<SitePermission> kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return SitePermission::notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return SitePermission::geolocation;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
        bool video = webkit_user_media_permission_is_for_video_device(media);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        // The pair is tested before the single devices; otherwise a request for both would count
        // as camera alone.
        if (video && audio) return SitePermission::camera_and_microphone;
        if (video) return SitePermission::camera;
        if (audio) return SitePermission::microphone;
    }
    return std::nullopt;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    chrome::WindowJourneys* journeys = journeys_of(view);
    chrome::PermissionQuestions* questions = journeys ? journeys->permissions() : nullptr;
    if (!questions) {
        // With no journeys, or none that handle permissions, there is nobody to ask, so the
        // request is refused at once.
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // An ephemeral context keeps no answers and asks nothing.
    bool may_ask = answers_of(webkit_web_view_get_context(view)) != nullptr;
    // The callback holds its own reference to the request, because the answer may come after this
    // handler has returned and the signal's reference is gone. An empty kind is passed on too,
    // leaving the decision to the questions object.
    questions->request(kind_of(request), origin_of_uri(webkit_web_view_get_uri(view)), may_ask,
                       [kept = retain(request)](bool allow) {
                           if (allow)
                               webkit_permission_request_allow(kept.get());
                           else
                               webkit_permission_request_deny(kept.get());
                       });
    // TRUE marks the request as handled; otherwise WebKit's default handler would deny it while
    // the question is still open.
    return TRUE;
}

// Tells the engine the remembered notification answers, so that a page's
// Notification.permission reads them at once after a restart.
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
    ContextAnswers* answers = answers_of(context);
    if (!answers) return;
    auto to_list = [](const std::vector<std::string>& origins) {
        // The list owns its origins and releases them with itself. Prepending reverses the order,
        // which does not matter for a set of origins.
        GListOf<WebKitSecurityOrigin, WebKitUnref> list;
        for (const auto& text : origins)
            list.prepend(WebKitHandle<WebKitSecurityOrigin>(
                webkit_security_origin_new_for_uri(text.c_str())));
        return list;
    };
    // Both lists stay in locals so that they outlive the call below, which only borrows them.
    auto allowed = to_list(answers->get().origins(SitePermission::notifications, true));
    auto denied = to_list(answers->get().origins(SitePermission::notifications, false));
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), denied.get());
}

} // namespace

PermissionAnswers* remembered_answers(WebKitWebView* view) {
    // The view is tested as well as the context, since a view can be ephemeral by itself. The
    // pointer returned below belongs to the context's attached data, so it must not be kept beyond
    // the context.
    if (!view || webkit_web_view_is_ephemeral(view)) return nullptr;
    ContextAnswers* answers = answers_of(webkit_web_view_get_context(view));
    return answers ? &answers->get() : nullptr;
}

void handle_site_permissions(WebKitWebContext* context) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    const char* folder = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
    if (!folder) return; // an ephemeral context keeps no answers and asks nothing: it refuses
    auto* answers = attach<ContextAnswers>(context, answers_key);
    // The path is set before the signal is connected, because the handler may trigger the first
    // read. A folder named data gives data/site-permissions.
    answers->file = take_string(g_build_filename(folder, "site-permissions", nullptr));
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

void watch_site_permissions(WebKitWebView* view) {
    // Only the view is connected here; its context needs handle_site_permissions beforehand, or
    // its requests are passed on with asking disallowed.
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    show_desktop_notifications(view);
}

} // namespace weft::gtk
