#include "downloads.hpp"

#include "core/autofill/form_messages.hpp"
#include "core/chrome/download_gestures.hpp"
#include "core/chrome/download_name.hpp"
#include "core/chrome/user_texts.hpp"
#include "download_shelf.hpp"
#include "gtk/glib_handles.hpp"
#include "site_permissions.hpp"
#include "site_question.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace weft::gtk {
namespace {

constexpr const char* page_key = "weft-page-downloads";
// Beyond this many numbered names the download fails instead of searching further.
constexpr unsigned max_numbered_names = 9999;

// The XDG download folder, or ~/Downloads where none is configured or where it is the home
// folder itself (which is how xdg-user-dirs marks a folder as switched off). Created if
// missing.
Result<std::string> download_folder() {
    std::string home = g_get_home_dir();
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string folder;
    if (configured && *configured) {
        auto normal = std::filesystem::path(configured).lexically_normal();
        auto home_normal = std::filesystem::path(home).lexically_normal();
        if (normal != home_normal && normal.string() + "/" != home_normal.string() &&
            normal != home_normal / "")
            folder = configured;
    }
    if (folder.empty()) folder = (std::filesystem::path(home) / "Downloads").string();
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return fail(ErrorKind::system,
                    take_string(g_strdup_printf(texts::download_no_folder, folder.c_str())));
    }
    return folder;
}

bool path_is_free(const std::string& path) {
    GStatBuf info;
    return g_lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// ---- One download ------------------------------------------------------------------------

struct Download {
    WebKitDownload* download = nullptr; // weak: this state is the download's own data
    DownloadOpeners* openers = nullptr;
    GtkWidget* window = nullptr; // weak: the view's window, cleared when it goes
    GtkWidget* question = nullptr;
    DownloadShelf::Id shelf_id = 0;
    DownloadGestures::Kind kind = DownloadGestures::Kind::unprompted;
    std::string origin; // the origin of the frame whose gesture it is counted against; "" none
    std::string folder;
    std::string name;      // the safe name; the final one once saved
    std::string temporary; // the partial file while one exists
    std::string final_path;
    std::string failure;
    bool failed = false;
    bool finished = false;
    bool cancelled = false; // by the user, from the shelf or a close

    ~Download() {
        if (question) {
            g_signal_handlers_disconnect_by_data(question, download);
            gtk_widget_destroy(question);
        }
        if (window)
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
};

Download* state_of(WebKitDownload* download) {
    return attached<Download>(download, "weft-download");
}

DownloadShelf* shelf_of(const Download& d) {
    return DownloadShelf::of(d.window);
}

void remove_partial(Download& d) {
    if (d.temporary.empty()) return;
    g_unlink(d.temporary.c_str());
    g_unlink((d.temporary + ".wkdownload").c_str());
    d.temporary.clear();
}

// What the shelf shows of the download now.
ShelfEntry entry_of(const Download& d) {
    chrome::DownloadProgress progress;
    progress.name = d.name;
    progress.finished = d.finished;
    progress.saved = !d.final_path.empty();
    progress.failure = d.failure;
    if (!d.finished) {
        if (guint64 received = webkit_download_get_received_data_length(d.download))
            progress.received = take_string(g_format_size(received));
        progress.estimated = webkit_download_get_estimated_progress(d.download);
    }
    return chrome::shelf_entry(progress);
}

void show_status(Download& d, const std::string& status) {
    if (DownloadShelf* shelf = shelf_of(d); shelf && d.shelf_id) {
        ShelfEntry entry = entry_of(d);
        entry.status = status;
        shelf->update(d.shelf_id, std::move(entry));
    }
}

void refresh_shelf(Download& d) {
    if (DownloadShelf* shelf = shelf_of(d); shelf && d.shelf_id)
        shelf->update(d.shelf_id, entry_of(d));
}

void open_file(WebKitDownload* download) {
    Download* d = state_of(download);
    if (!d || d->final_path.empty()) return;
    std::string uri = take_string(g_filename_to_uri(d->final_path.c_str(), nullptr, nullptr));
    // The outcome comes later: the download is kept until then, its state looked up again.
    auto kept = retain(download);
    auto told = [kept](Result<void> opened) {
        Download* d = state_of(kept.get());
        if (opened || !d) return;
        show_status(*d, opened.error().kind == ErrorKind::unavailable
                            ? std::string(texts::download_open_timed_out)
                            : take_string(g_strdup_printf(texts::download_cannot_open,
                                                          opened.error().message.c_str())));
    };
    Result<void> opened = !uri.empty() && d->openers->open
                              ? d->openers->open(uri, told)
                              : fail(ErrorKind::unavailable, "no link-opening service");
    if (!opened) show_status(*d, chrome::cannot_open_status(opened.error().message));
}

void reveal_file(WebKitDownload* download) {
    Download* d = state_of(download);
    if (!d || d->final_path.empty()) return;
    Result<void> shown = d->openers->reveal
                             ? d->openers->reveal(d->final_path)
                             : fail(ErrorKind::unavailable, "no link-opening service");
    if (!shown) show_status(*d, chrome::cannot_open_status(shown.error().message));
}

// Cancels a download that is being written; its partial file goes at once, not only when the
// engine reports the end, which may come after the window or the program is gone.
void cancel(WebKitDownload* download) {
    Download* d = state_of(download);
    // Once: the engine does not take a second cancel of the same download well.
    if (!d || d->finished || d->cancelled) return;
    d->cancelled = true;
    remove_partial(*d);
    webkit_download_cancel(download);
}

// Puts the download on its window's shelf, once.
void add_to_shelf(Download& d) {
    DownloadShelf* shelf = shelf_of(d);
    if (!shelf || d.shelf_id) return;
    // The shelf's buttons keep the download, and with it this state.
    auto kept = retain(d.download);
    d.shelf_id = shelf->add(entry_of(d), {.open = [kept] { open_file(kept.get()); },
                                          .reveal = [kept] { reveal_file(kept.get()); },
                                          .cancel = [kept] { cancel(kept.get()); }});
}

// Gives the download a free name for its partial file in the download folder and lets it
// proceed. The engine creates the file itself and refuses to replace one that appeared
// meanwhile; it writes through its own intermediate file next to it.
void start(Download& d) {
    auto folder = download_folder();
    if (!folder) {
        d.failure = folder.error().message;
        add_to_shelf(d);
        webkit_download_cancel(d.download);
        return;
    }
    d.folder = *folder;
    std::string pattern = d.folder + "/" + d.name + ".XXXXXX.part";
    int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        d.failure = g_strerror(errno);
        add_to_shelf(d);
        webkit_download_cancel(d.download);
        return;
    }
    ::close(fd);
    g_unlink(pattern.c_str());
    d.temporary = pattern;
    add_to_shelf(d);
    std::string uri = take_string(g_filename_to_uri(d.temporary.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(d.download, FALSE);
    webkit_download_set_destination(d.download, uri.c_str());
}

// Renames the complete partial file to the first free name: the safe name, then "name (1)", ….
bool settle(Download& d) {
    for (unsigned number = 0; number <= max_numbered_names; ++number) {
        std::string name = number == 0 ? d.name : downloads::numbered_name(d.name, number);
        std::string path = d.folder + "/" + name;
        if (!path_is_free(path)) continue;
        int error = rename_without_replacing(d.temporary, path);
        if (error == EEXIST) continue;
        if (error != 0) {
            d.failure = g_strerror(error);
            return false;
        }
        d.temporary.clear();
        d.name = name;
        d.final_path = path;
        return true;
    }
    d.failure = g_strerror(EEXIST);
    return false;
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
    if (Download* d = state_of(download); d && !d->finished) refresh_shelf(*d);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Download* d = state_of(download);
    if (!d) return;
    d->failed = true;
    if (d->failure.empty() &&
        !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        d->failure = error->message;
}

void on_finished(WebKitDownload* download, gpointer) {
    Download* d = state_of(download);
    if (!d || d->finished) return;
    d->finished = true;
    if (d->question) {
        gtk_widget_destroy(d->question); // its destroy handler clears the pointer
        d->failed = true;
    }
    if (!d->failed && !d->temporary.empty() && !settle(*d)) d->failed = true;
    if (d->failed) remove_partial(*d);
    // A download that was never let through showed nothing: keep it that way.
    if (!d->shelf_id && d->final_path.empty() && d->failure.empty()) return;
    add_to_shelf(*d);
    refresh_shelf(*d);
}

// ---- A page's downloads: its gestures, and the group of further downloads ------------------

// The downloads of one page beyond those its gestures let through wait here for one answer.
struct PageDownloads {
    InputGestures input;
    DownloadGestures gestures;
    WebKitWebView* view = nullptr; // weak: this is the view's own data
    GtkWidget* question = nullptr;
    std::string origin;                              // the site the open question names
    std::vector<GObjectRef<WebKitDownload>> waiting; // while the question is open
    unsigned asked_about = 0;                        // the group's downloads so far
    std::uint64_t answered_for = 0; // the gesture count when the group was answered
    std::optional<bool> answer;     // that answer, for the rest of the group
    std::string answered_origin;    // the origin it was given for

    ~PageDownloads() {
        if (question) {
            g_signal_handlers_disconnect_by_data(question, this);
            gtk_widget_destroy(question);
        }
        release(false);
    }

    // Lets the waiting downloads go on, or cancels them.
    void release(bool allowed) {
        auto held = std::move(waiting);
        waiting.clear();
        for (auto& entry : held) {
            auto download = std::move(entry); // dropped at the end of its turn
            Download* d = state_of(download.get());
            if (d && !d->finished) {
                if (allowed)
                    start(*d);
                else
                    webkit_download_cancel(download.get());
            }
        }
    }

    void update_question() {
        if (!question) return;
        std::string message = chrome::multiple_downloads_question(origin, asked_about).message;
        g_object_set(question, "text", message.c_str(), nullptr);
    }
};

PageDownloads* page_of(WebKitWebView* view) {
    return attached<PageDownloads>(view, page_key);
}

void on_group_answer(GtkDialog* dialog, int response, gpointer data) {
    auto* page = static_cast<PageDownloads*>(data);
    if (page->question != GTK_WIDGET(dialog)) return;
    bool allowed = response == GTK_RESPONSE_ACCEPT;
    bool answered = allowed || response == GTK_RESPONSE_REJECT;
    if (answered)
        if (PermissionAnswers* answers = remembered_answers(page->view))
            (void)answers->remember(page->origin, SitePermission::multiple_downloads, allowed);
    // Unanswered, the question means no for the rest of the group, and is not remembered.
    page->answer = allowed;
    page->answered_for = page->gestures.gestures();
    page->answered_origin = page->origin;
    page->question = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, page);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    page->release(allowed);
}

void ask_about_group(PageDownloads& page) {
    page.question = new_site_question(
        GTK_WIDGET(page.view), chrome::multiple_downloads_question(page.origin, page.asked_about));
    g_signal_connect(page.question, "response", G_CALLBACK(on_group_answer), &page);
    // Closed with its window, or by any other means than a button: no, not remembered.
    g_signal_connect(page.question, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         auto* p = static_cast<PageDownloads*>(data);
                         if (p->question != widget) return;
                         on_group_answer(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT, p);
                     }),
                     &page);
    gtk_widget_show_all(page.question);
    gtk_window_present(GTK_WINDOW(page.question));
}

// A download beyond what a gesture let through, of the group of the frame origin that received
// that gesture: the origin's remembered answer, the group's answer, or a question naming that
// origin that it waits for with the rest of the group. `origin` is that of the page's open
// question for a download that no gesture accounts for.
void join_group(Download& d, PageDownloads& page, const std::string& origin) {
    if (origin.empty() || origin == "null" || (page.question && page.origin != origin)) {
        webkit_download_cancel(d.download);
        return;
    }
    std::optional<bool> known;
    if (PermissionAnswers* answers = remembered_answers(page.view))
        known = answers->answer(origin, SitePermission::multiple_downloads);
    if (!known && page.answer && page.answered_for == page.gestures.gestures() &&
        page.answered_origin == origin && !page.question)
        known = page.answer;
    if (known) {
        if (*known)
            start(d);
        else
            webkit_download_cancel(d.download);
        return;
    }
    page.waiting.push_back(retain(d.download));
    ++page.asked_about;
    if (page.question) {
        page.update_question();
        return;
    }
    page.origin = origin;
    ask_about_group(page);
}

// ---- The question for a download that no gesture started ---------------------------------

void on_question_response(GtkDialog* dialog, int response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    Download* d = state_of(download);
    if (!d || d->question != GTK_WIDGET(dialog)) return;
    d->question = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response == GTK_RESPONSE_ACCEPT)
        start(*d);
    else
        webkit_download_cancel(download);
}

void ask(Download& d, WebKitWebView* view) {
    std::string site = "?";
    if (WebKitURIResponse* response = webkit_download_get_response(d.download))
        site = origin_of_uri(webkit_uri_response_get_uri(response));
    GtkWidget* dialog = new_site_question(view ? GTK_WIDGET(view) : nullptr,
                                          chrome::download_question(site, d.name));
    d.question = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), d.download);
    // Closed with its window, or by any other means than a button: no.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, WebKitDownload* dl) {
                         Download* s = state_of(dl);
                         if (!s || s->question != widget) return;
                         s->question = nullptr;
                         if (!s->finished) webkit_download_cancel(dl);
                     }),
                     d.download);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Whether one of this view's downloads already waits for an answer: then further downloads
// that no gesture started are refused unasked, so that a burst makes one question.
bool view_is_asking(WebKitWebView* view) {
    return view && g_object_get_data(G_OBJECT(view), "weft-download-question");
}

void ask_unprompted(Download& d, WebKitWebView* view) {
    PageDownloads* page = page_of(view);
    // While the page's group question is open, a download of its own joins the group.
    if (page && page->question) {
        join_group(d, *page, page->origin);
        return;
    }
    if (view_is_asking(view)) {
        webkit_download_cancel(d.download);
        return;
    }
    ask(d, view);
    if (view) {
        g_object_set_data(G_OBJECT(view), "weft-download-question", d.question);
        g_signal_connect_swapped(d.question, "destroy", G_CALLBACK(+[](WebKitWebView* v) {
                                     g_object_set_data(G_OBJECT(v), "weft-download-question",
                                                       nullptr);
                                 }),
                                 view);
    }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Download* d = state_of(download);
    d->name = downloads::safe_download_name(suggested ? suggested : "");
    WebKitWebView* view = webkit_download_get_web_view(download);
    PageDownloads* page = page_of(view);
    switch (d->kind) {
    case DownloadGestures::Kind::gesture:
        start(*d);
        break;
    case DownloadGestures::Kind::further:
        // A group needs the origin that started it: with no frame credited with the gesture,
        // each download is asked about on its own.
        if (page && !d->origin.empty())
            join_group(*d, *page, d->origin);
        else
            ask_unprompted(*d, view);
        break;
    case DownloadGestures::Kind::unprompted:
        ask_unprompted(*d, view);
        break;
    }
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* d = attach<Download>(download, "weft-download");
    d->download = download;
    d->openers = static_cast<DownloadOpeners*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (PageDownloads* page = page_of(view)) {
        d->kind = page->gestures.download(
            webkit_uri_request_get_uri(webkit_download_get_request(download)), Clock::now());
        d->origin = page->gestures.credited_origin();
    }
    if (view) {
        d->window =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), "weft-download-window"));
        if (d->window)
            g_object_add_weak_pointer(G_OBJECT(d->window), reinterpret_cast<gpointer*>(&d->window));
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

// ---- Gestures ------------------------------------------------------------------------------

gboolean note_click(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* page = static_cast<PageDownloads*>(data);
    if (event->type == GDK_BUTTON_PRESS)
        if (auto gesture = page->input.button_press())
            page->gestures.gesture(Clock::now(), *gesture);
    return FALSE;
}

gboolean note_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* page = static_cast<PageDownloads*>(data);
    if (auto gesture = page->input.key_press(event->hardware_keycode, event->is_modifier))
        page->gestures.gesture(Clock::now(), *gesture);
    return FALSE;
}

gboolean note_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    static_cast<PageDownloads*>(data)->input.key_release(event->hardware_keycode);
    return FALSE;
}

gboolean note_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<PageDownloads*>(data)->input.focus_lost();
    return FALSE;
}

// The web process tells which frame received a click or a key press. A report of the top frame
// must name the origin of the address the view shows.
gboolean note_frame_gesture(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (std::strcmp(webkit_user_message_get_name(message), autofill::gesture_message_name) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    auto report = autofill::decode_page_report(std::string_view(text, length));
    const auto* gesture = report ? std::get_if<autofill::FrameGesture>(&*report) : nullptr;
    if (!gesture) return TRUE;
    if (gesture->main_frame && gesture->origin != origin_of_uri(webkit_web_view_get_uri(view)))
        return TRUE;
    static_cast<PageDownloads*>(data)->gestures.credit(
        gesture->kind == autofill::FrameGesture::Kind::click ? Gesture::click : Gesture::key,
        gesture->origin, Clock::now());
    return TRUE;
}

gboolean note_navigation(WebKitWebView*, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    static_cast<PageDownloads*>(data)->gestures.navigation(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
        webkit_navigation_action_is_user_gesture(action), Clock::now());
    return FALSE;
}

} // namespace

void handle_downloads(WebKitWebContext* context, DownloadOpeners openers) {
    auto* kept = attach<DownloadOpeners>(context, "weft-download-openers", std::move(openers));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), kept);
}

void watch_downloads(WebKitWebView* view, GtkWidget* window) {
    auto* page = attach<PageDownloads>(view, page_key);
    page->view = view;
    g_object_set_data(G_OBJECT(view), "weft-download-window", window);
    g_signal_connect(view, "button-press-event", G_CALLBACK(note_click), page);
    g_signal_connect(view, "key-press-event", G_CALLBACK(note_key), page);
    g_signal_connect(view, "key-release-event", G_CALLBACK(note_key_release), page);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(note_focus_out), page);
    g_signal_connect(view, "decide-policy", G_CALLBACK(note_navigation), page);
    g_signal_connect(view, "user-message-received", G_CALLBACK(note_frame_gesture), page);
}

unsigned running_downloads(GtkWidget* window) {
    DownloadShelf* shelf = DownloadShelf::find_in(window);
    return shelf ? shelf->running() : 0;
}

void cancel_downloads(GtkWidget* window) {
    if (DownloadShelf* shelf = DownloadShelf::find_in(window)) shelf->cancel_running();
}

} // namespace weft::gtk
