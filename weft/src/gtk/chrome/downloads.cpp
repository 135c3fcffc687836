#include "downloads.hpp"

#include "chrome_presenter.hpp"
#include "core/autofill/form_messages.hpp"
#include "core/chrome/download_groups.hpp"
#include "core/chrome/download_name.hpp"
#include "core/chrome/user_texts.hpp"
#include "download_shelf.hpp"
#include "gtk/glib_handles.hpp"
#include "site_permissions.hpp"
#include "site_question.hpp"
#include "window_journeys.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace weft::gtk {
namespace {

// The download folder (downloads::download_folder_for), created if missing.
Result<std::string> download_folder() {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string folder =
        downloads::download_folder_for(g_get_home_dir(), configured ? configured : "");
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

// The downloads the core has not yet decided on, by key, until it does or they end. Each is the
// engine's, which keeps it while it runs.
std::map<PageDownloads::Download, WebKitDownload*>& undecided() {
    static std::map<PageDownloads::Download, WebKitDownload*> downloads;
    return downloads;
}

struct Download {
    WebKitDownload* download = nullptr; // weak: this state is the download's own data
    DownloadOpeners* openers = nullptr;
    GtkWidget* window = nullptr;     // weak: the view's window, cleared when it goes
    PageDownloads::Download key = 0; // what the core's decisions name it by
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
        undecided().erase(key);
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
    auto placed = downloads::place_under_free_name(d.name, [&d](const std::string& name) {
        std::string path = d.folder + "/" + name;
        return path_is_free(path) ? rename_without_replacing(d.temporary, path) : EEXIST;
    });
    if (!placed) {
        d.failure = g_strerror(placed.error());
        return false;
    }
    d.temporary.clear();
    d.name = *placed;
    d.final_path = d.folder + "/" + *placed;
    return true;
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

// ---- The core's decisions carried out ------------------------------------------------------

Download* take_undecided(PageDownloads::Download key) {
    auto found = undecided().find(key);
    if (found == undecided().end()) return nullptr;
    WebKitDownload* download = found->second;
    undecided().erase(found);
    Download* d = state_of(download);
    return d && !d->finished ? d : nullptr;
}

// The engine's downloads, as the core's download groups let them through or refuse them. Main
// thread only.
struct EngineDownloads final : PageDownloads {
    void start_download(Download key) override {
        if (gtk::Download* d = take_undecided(key)) start(*d);
    }
    void refuse_download(Download key) override {
        if (gtk::Download* d = take_undecided(key)) webkit_download_cancel(d->download);
    }
};

chrome::DownloadGroups* groups_of(WebKitWebView* view) {
    chrome::WindowJourneys* journeys = journeys_of(view);
    return journeys ? journeys->downloads() : nullptr;
}

void on_finished(WebKitDownload* download, gpointer) {
    Download* d = state_of(download);
    if (!d || d->finished) return;
    d->finished = true;
    if (chrome::DownloadGroups* groups = groups_of(webkit_download_get_web_view(download)))
        // Ended while its question was open: it is not written.
        if (groups->ended(d->key)) d->failed = true;
    undecided().erase(d->key);
    if (!d->failed && !d->temporary.empty() && !settle(*d)) d->failed = true;
    if (d->failed) remove_partial(*d);
    // A download that was never let through showed nothing: keep it that way.
    if (!d->shelf_id && d->final_path.empty() && d->failure.empty()) return;
    add_to_shelf(*d);
    refresh_shelf(*d);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Download* d = state_of(download);
    d->name = downloads::safe_download_name(suggested ? suggested : "");
    chrome::DownloadGroups* groups = groups_of(webkit_download_get_web_view(download));
    if (!groups) {
        // Its page is gone, or has no downloads: nothing asks for it.
        webkit_download_cancel(download);
        return TRUE;
    }
    std::string site = "?";
    if (WebKitURIResponse* response = webkit_download_get_response(download))
        site = origin_of_uri(webkit_uri_response_get_uri(response));
    undecided().emplace(d->key, download);
    groups->decide(d->key, d->kind, d->origin, site, d->name);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    static PageDownloads::Download last_key = 0;
    auto* d = attach<Download>(download, "weft-download");
    d->download = download;
    d->openers = static_cast<DownloadOpeners*>(data);
    d->key = ++last_key;
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (chrome::DownloadGroups* groups = groups_of(view)) {
        d->kind = groups->gestures().download(
            webkit_uri_request_get_uri(webkit_download_get_request(download)), Clock::now());
        d->origin = groups->gestures().credited_origin();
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

// Each event finds the window's download groups anew: the core attaches them once the window is
// made, and lets them go when it closes.
chrome::DownloadGroups* groups_of(GtkWidget* view) {
    return groups_of(WEBKIT_WEB_VIEW(view));
}

gboolean note_click(GtkWidget* view, GdkEventButton* event, gpointer) {
    chrome::DownloadGroups* groups = groups_of(view);
    if (groups && event->type == GDK_BUTTON_PRESS)
        if (auto gesture = groups->input().button_press())
            groups->gestures().gesture(Clock::now(), *gesture);
    return FALSE;
}

gboolean note_key(GtkWidget* view, GdkEventKey* event, gpointer) {
    chrome::DownloadGroups* groups = groups_of(view);
    if (!groups) return FALSE;
    if (auto gesture = groups->input().key_press(event->hardware_keycode, event->is_modifier))
        groups->gestures().gesture(Clock::now(), *gesture);
    return FALSE;
}

gboolean note_key_release(GtkWidget* view, GdkEventKey* event, gpointer) {
    if (chrome::DownloadGroups* groups = groups_of(view))
        groups->input().key_release(event->hardware_keycode);
    return FALSE;
}

gboolean note_focus_out(GtkWidget* view, GdkEvent*, gpointer) {
    if (chrome::DownloadGroups* groups = groups_of(view)) groups->input().focus_lost();
    return FALSE;
}

// The web process tells which frame received a click or a key press. A report of the top frame
// must name the origin of the address the view shows.
gboolean note_frame_gesture(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), autofill::gesture_message_name) != 0)
        return FALSE;
    chrome::DownloadGroups* groups = groups_of(view);
    if (!groups) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    auto report = autofill::decode_page_report(std::string_view(text, length));
    const auto* gesture = report ? std::get_if<autofill::FrameGesture>(&*report) : nullptr;
    if (!gesture) return TRUE;
    if (gesture->main_frame && gesture->origin != origin_of_uri(webkit_web_view_get_uri(view)))
        return TRUE;
    groups->gestures().credit(gesture->kind == autofill::FrameGesture::Kind::click ? Gesture::click
                                                                                   : Gesture::key,
                              gesture->origin, Clock::now());
    return TRUE;
}

gboolean note_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    chrome::DownloadGroups* groups = groups_of(view);
    if (!groups) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    groups->gestures().navigation(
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
    g_object_set_data(G_OBJECT(view), "weft-download-window", window);
    g_signal_connect(view, "button-press-event", G_CALLBACK(note_click), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(note_key), nullptr);
    g_signal_connect(view, "key-release-event", G_CALLBACK(note_key_release), nullptr);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(note_focus_out), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(note_navigation), nullptr);
    g_signal_connect(view, "user-message-received", G_CALLBACK(note_frame_gesture), nullptr);
}

PageDownloads& engine_downloads() {
    static EngineDownloads downloads;
    return downloads;
}

unsigned running_downloads(GtkWidget* window) {
    DownloadShelf* shelf = DownloadShelf::find_in(window);
    return shelf ? shelf->running() : 0;
}

void cancel_downloads(GtkWidget* window) {
    if (DownloadShelf* shelf = DownloadShelf::find_in(window)) shelf->cancel_running();
}

} // namespace weft::gtk
