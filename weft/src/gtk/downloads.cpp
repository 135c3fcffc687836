/*
 * Takes the downloads of a web context from their start to a named file in the download folder.
 * Each download's state hangs on its WebKitDownload as object data, and the signal handlers look
 * it up there. A click noted for the view lets a download start at once; otherwise a dialog
 * decides, or the download is refused while another dialog is open. Failures are only recorded
 * when they occur; the finished handler then renames or deletes the partial file and shows the
 * outcome. A view needs watch_downloads before its first download, or that download counts as
 * unclicked and gets no row.
 */
#include "downloads.hpp"

#include "core/downloads/download_name.hpp"
#include "glib_handles.hpp"
#include "page_frame.hpp"
#include "site_question.hpp"
#include "user_texts.hpp"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace weft::gtk {
namespace {

// A click lets through the downloads of the navigations it started within this time.
constexpr gint64 gesture_window_us = 10 * G_USEC_PER_SEC;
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
        // Path comparison tells a trailing slash apart, so three spellings are tested. With home
        // "/home/u" and "/home/u/" configured, the first two tests see a difference and only the
        // third, against "/home/u/", finds them equal. The second covers the reverse, where home
        // itself ends in a slash.
        if (normal != home_normal && normal.string() + "/" != home_normal.string() &&
            normal != home_normal / "")
            folder = configured;
    }
    if (folder.empty()) folder = (std::filesystem::path(home) / "Downloads").string();
    // Succeeds as well when the folder is already there; the mode applies only to folders it
    // creates.
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return fail(ErrorKind::system,
                    take_string(g_strdup_printf(texts::download_no_folder, folder.c_str())));
    }
    return folder;
}

// Uses lstat so that a dangling symbolic link counts as taken. Any error other than ENOENT also
// means not free, since it does not prove that the name is unused.
bool path_is_free(const std::string& path) {
    GStatBuf info;
    return g_lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Moves `from` to `to` unless `to` exists. Returns 0 or an errno value.
int rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two values mean that the flag or the call is not supported here. Everything else
    // is a real answer, above all EEXIST, which settle takes as a reason to try the next number.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// ---- Clicks ------------------------------------------------------------------------------

struct GestureLog {
    // URL and monotonic time in microseconds, oldest first. Entries are only appended at the back,
    // so prune can stop at the first one that is young enough.
    std::deque<std::pair<std::string, gint64>> navigations;

    void note(const std::string& uri) {
        prune();
        navigations.emplace_back(uri, g_get_monotonic_time());
        // Bounds the log when many navigations fall within the window: the 33rd note pushes out
        // the oldest.
        if (navigations.size() > 32) navigations.pop_front();
    }
    // Takes the note for `uri`, so one click lets through one download.
    bool take(const std::string& uri) {
        // Expired notes must go before the search, or an old click would still let a download
        // through. A click noted at second 5 counts up to second 15 and is dropped after that.
        prune();
        for (auto it = navigations.begin(); it != navigations.end(); ++it)
            if (it->first == uri) {
                // Each note is used up by one match. Two clicks on the same link leave two notes
                // and so let two downloads through.
                navigations.erase(it);
                return true;
            }
        return false;
    }
    void prune() {
        gint64 oldest = g_get_monotonic_time() - gesture_window_us;
        while (!navigations.empty() && navigations.front().second < oldest)
            navigations.pop_front();
    }
};

gboolean note_gesture(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
    // Response decisions are left out first because the cast below holds only for navigation and
    // new-window decisions.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_user_gesture(action))
        static_cast<GestureLog*>(data)->note(
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // FALSE leaves the decision itself to the other handlers; this one only listens.
    return FALSE;
}

// ---- One download ------------------------------------------------------------------------

struct Download {
    WebKitDownload* download = nullptr; // weak: this state is the download's own data
    // Borrowed: the web context owns it, see handle_downloads.
    DownloadOpeners* openers = nullptr;
    GtkWidget* window = nullptr; // weak: the view's window, cleared when it goes
    // This and the next three widgets are set together in add_row and cleared together when the
    // row is destroyed, so one null check stands for all four.
    GtkWidget* row = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* buttons = nullptr;
    // Set only while the dialog is open. The dialog's handlers compare it with their own widget to
    // tell whether the answer has already been dealt with.
    GtkWidget* question = nullptr;
    std::string folder;
    std::string name;      // the safe name; the final one once saved
    std::string temporary; // the partial file while one exists
    // Set by settle once the rename has worked. Empty means there is no finished file, which is
    // how show_outcome picks its text and buttons.
    std::string final_path;
    // The first reason recorded is kept. If it is empty and there is no final path, the row says
    // that the download was cancelled.
    std::string failure;
    bool failed = false;
    bool finished = false;

    ~Download() {
        if (question) {
            // Disconnected before the destroy, so that the dialog's handlers do not run with a
            // download that is being finalized. The handler that clears the view's mark has the
            // view as its data and still runs.
            g_signal_handlers_disconnect_by_data(question, download);
            gtk_widget_destroy(question);
        }
        // Without this GObject would later write null into the freed state when the window goes.
        // If the window went first, the pointer is already null and nothing is left to remove.
        if (window)
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
};

void set_label(Download& d, const std::string& status) {
    if (!d.label) return;
    std::string text = d.name + " — " + status;
    gtk_label_set_text(GTK_LABEL(d.label), text.c_str());
}

void clear_buttons(Download& d) {
    if (!d.buttons) return;
    // The list is a copy owned by the caller, so destroying the children while walking it does not
    // disturb the walk.
    GList* children = gtk_container_get_children(GTK_CONTAINER(d.buttons));
    for (GList* child = children; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
}

GtkWidget* add_button(Download& d, const char* text, GCallback clicked) {
    GtkWidget* button = gtk_button_new_with_label(text);
    // Swapped, so the handler gets the download as its first argument. The connection holds no
    // reference; the reference kept by the row keeps the download alive for as long as its buttons
    // exist.
    g_signal_connect_swapped(button, "clicked", clicked, d.download);
    gtk_box_pack_start(GTK_BOX(d.buttons), button, FALSE, FALSE, 0);
    gtk_widget_show(button);
    return button;
}

Download* state_of(WebKitDownload* download) {
    // The same key is used on two kinds of object: on the download it holds this state, on a row
    // widget it holds a reference to the download.
    return static_cast<Download*>(g_object_get_data(G_OBJECT(download), "weft-download"));
}

void dismiss(WebKitDownload* download) {
    Download* d = state_of(download);
    if (d && d->row) {
        gtk_widget_destroy(d->row);
        d->row = d->label = d->progress = d->buttons = nullptr;
    }
}

void show_error_in_row(Download& d, const std::string& message) {
    set_label(d, message);
}

void open_file(WebKitDownload* download) {
    Download* d = state_of(download);
    if (!d || d->final_path.empty()) return;
    std::string uri = take_string(g_filename_to_uri(d->final_path.c_str(), nullptr, nullptr));
    Result<void> opened = !uri.empty() && d->openers->open
                              ? d->openers->open(uri)
                              : fail(ErrorKind::unavailable, "no link-opening service");
    // A failure replaces the status text only. The buttons stay, so the user can try again.
    if (!opened)
        show_error_in_row(*d, take_string(g_strdup_printf(texts::download_cannot_open,
                                                          opened.error().message.c_str())));
}

void reveal_file(WebKitDownload* download) {
    Download* d = state_of(download);
    if (!d || d->final_path.empty()) return;
    Result<void> shown = d->openers->reveal
                             ? d->openers->reveal(d->final_path)
                             : fail(ErrorKind::unavailable, "no link-opening service");
    if (!shown)
        show_error_in_row(*d, take_string(g_strdup_printf(texts::download_cannot_open,
                                                          shown.error().message.c_str())));
}

// Only tells the engine to stop. The partial file and the row are dealt with when the failed and
// finished signals arrive.
void cancel(WebKitDownload* download) {
    webkit_download_cancel(download);
}

// The row under the page: name and state, a progress bar, and the buttons of the moment.
// The window's list of downloads, a bar under the page made with the first download.
GtkWidget* download_list(GtkWidget* window) {
    auto* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "weft-downloads"));
    if (list) return list;
    list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(list, "weft-downloads");
    add_bar(window, list, false);
    gtk_widget_show(list);
    g_object_set_data(G_OBJECT(window), "weft-downloads", list);
    return list;
}

void add_row(Download& d) {
    // A download without a window runs without a row, and one that has a row keeps it, so callers
    // need not check first.
    if (!d.window || d.row) return;
    d.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_name(d.row, "weft-download");
    gtk_container_set_border_width(GTK_CONTAINER(d.row), 4);
    d.label = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(d.label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(d.label), 0);
    d.progress = gtk_progress_bar_new();
    gtk_widget_set_valign(d.progress, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(d.progress, 160, -1);
    d.buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(d.row), d.label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(d.row), d.progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(d.row), d.buttons, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(download_list(d.window)), d.row, FALSE, FALSE, 0);
    gtk_widget_show_all(d.row);
    // The row keeps the download, and with it this state, for its buttons.
    g_object_set_data_full(G_OBJECT(d.row), "weft-download", g_object_ref(d.download),
                           g_object_unref);
    // The row goes with the window: forget its widgets then.
    g_signal_connect_swapped(d.row, "destroy", G_CALLBACK(+[](Download* s) {
                                 s->row = s->label = s->progress = s->buttons = nullptr;
                             }),
                             &d);
    set_label(d, texts::download_in_progress);
    add_button(d, texts::download_cancel, G_CALLBACK(cancel));
}

void remove_partial(Download& d) {
    // Empty before start has chosen a name and again after settle has renamed the file, so a
    // finished download is never deleted here.
    if (d.temporary.empty()) return;
    g_unlink(d.temporary.c_str());
    // The engine's intermediate file: for "a.pdf.Ab12Cd.part" it is
    // "a.pdf.Ab12Cd.part.wkdownload". Either file may be absent, so the results are not looked at.
    g_unlink((d.temporary + ".wkdownload").c_str());
    d.temporary.clear();
}

// Gives the download a free name for its partial file in the download folder and lets it
// proceed. The engine creates the file itself and refuses to replace one that appeared
// meanwhile; it writes through its own intermediate file next to it.
void start(Download& d) {
    auto folder = download_folder();
    if (!folder) {
        // The reason is recorded before the cancel, because on_failed leaves a reason that is
        // already there alone. The row then shows this message and not a plain cancellation.
        d.failure = folder.error().message;
        add_row(d);
        webkit_download_cancel(d.download);
        return;
    }
    d.folder = *folder;
    std::string pattern = d.folder + "/" + d.name + ".XXXXXX.part";
    // Replaces the XXXXXX in place with characters that make the name unused, so pattern holds the
    // real path afterwards.
    int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        d.failure = g_strerror(errno);
        add_row(d);
        webkit_download_cancel(d.download);
        return;
    }
    ::close(fd);
    // The file served only to find an unused name. It has to go again because overwriting is
    // switched off below and the engine would refuse an existing file.
    g_unlink(pattern.c_str());
    d.temporary = pattern;
    add_row(d);
    std::string uri = take_string(g_filename_to_uri(d.temporary.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(d.download, FALSE);
    webkit_download_set_destination(d.download, uri.c_str());
}

// Renames the complete partial file to the first free name: the safe name, then "name (1)", ….
bool settle(Download& d) {
    // Number 0 stands for the plain name, so up to 10000 names are tried. With "a.pdf" and its
    // first numbered form both taken, the file gets the form for 2.
    for (unsigned number = 0; number <= max_numbered_names; ++number) {
        std::string name = number == 0 ? d.name : downloads::numbered_name(d.name, number);
        std::string path = d.folder + "/" + name;
        if (!path_is_free(path)) continue;
        int error = rename_without_replacing(d.temporary, path);
        // The check above only saves a rename attempt. Another program can take the name in
        // between, and then this result moves on to the next number.
        if (error == EEXIST) continue;
        if (error != 0) {
            d.failure = g_strerror(error);
            return false;
        }
        d.temporary.clear();
        // Changed only on success, so every numbered name is built from the safe name and not from
        // an earlier numbered one.
        d.name = name;
        d.final_path = path;
        return true;
    }
    d.failure = g_strerror(EEXIST);
    return false;
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
    Download* d = state_of(download);
    if (!d || !d->progress) return;
    double fraction = webkit_download_get_estimated_progress(download);
    // Without a usable estimate the bar only pulses; the received size in the label still shows
    // that data arrives.
    if (fraction > 0)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->progress), fraction);
    else
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(d->progress));
    guint64 received = webkit_download_get_received_data_length(download);
    set_label(*d, std::string(texts::download_in_progress) + " " +
                      take_string(g_format_size(received)));
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Download* d = state_of(download);
    if (!d) return;
    d->failed = true;
    // A cancellation is not recorded as a reason, which leaves the text empty for show_outcome.
    // The row is not touched here because the finished signal follows.
    if (d->failure.empty() &&
        !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        d->failure = error->message;
}

void show_outcome(Download& d) {
    // There may be no row yet, for instance when the connection broke while the question was open.
    // One is made now if the window still exists, and its Cancel button is removed again below.
    if (!d.row) add_row(d);
    if (!d.row) return;
    clear_buttons(d);
    if (d.final_path.empty()) {
        if (d.failure.empty()) {
            gtk_label_set_text(GTK_LABEL(d.label),
                               (d.name + " — " + texts::download_cancelled).c_str());
        } else {
            set_label(d, take_string(g_strdup_printf(texts::download_failed, d.failure.c_str())));
        }
        gtk_widget_hide(d.progress);
    } else {
        set_label(d, texts::download_done);
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d.progress), 1.0);
        add_button(d, texts::download_open, G_CALLBACK(open_file));
        add_button(d, texts::download_show_in_folder, G_CALLBACK(reveal_file));
    }
    add_button(d, texts::download_dismiss, G_CALLBACK(dismiss));
}

void on_finished(WebKitDownload* download, gpointer) {
    Download* d = state_of(download);
    if (!d || d->finished) return;
    // Set before the dialog is destroyed, so that its destroy handler does not cancel a download
    // that is already over.
    d->finished = true;
    if (d->question) {
        gtk_widget_destroy(d->question); // its destroy handler clears the pointer
        d->failed = true;
    }
    // Only a download without a failure is renamed. If the rename fails the download counts as
    // failed too, and the next step removes its partial file.
    if (!d->failed && !d->temporary.empty() && !settle(*d)) d->failed = true;
    if (d->failed) remove_partial(*d);
    // A download that never reached the question's yes showed nothing: keep it that way.
    if (d->temporary.empty() && d->final_path.empty() && !d->row && d->failure.empty()) return;
    show_outcome(*d);
}

// ---- The question for a download that no click started ------------------------------------

void on_question_response(GtkDialog* dialog, int response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    Download* d = state_of(download);
    if (!d || d->question != GTK_WIDGET(dialog)) return;
    // Cleared before the destroy: the destroy handler then finds that the question is no longer
    // its own and does not cancel a download the user has just allowed.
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
    const std::string message =
        take_string(g_strdup_printf(texts::download_confirm_message, site.c_str(), d.name.c_str()));
    GtkWidget* dialog = new_site_question(
        view ? GTK_WIDGET(view) : nullptr,
        {texts::download_confirm_title, message.c_str(), texts::download_confirm_detail,
         texts::download_confirm_refuse, texts::download_confirm_allow});
    d.question = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), d.download);
    // Closed with its window, or by any other means than a button: no.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, WebKitDownload* dl) {
                         Download* s = state_of(dl);
                         // True after a button press, where on_question_response has already taken
                         // the answer.
                         if (!s || s->question != widget) return;
                         s->question = nullptr;
                         if (!s->finished) webkit_download_cancel(dl);
                     }),
                     d.download);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Whether one of this view's downloads already waits for an answer: then further downloads
// that no click started are refused unasked, so that a burst makes one question.
bool view_is_asking(WebKitWebView* view) {
    // The mark is set in on_decide_destination and removed when the dialog is destroyed, whichever
    // way it ends.
    return view && g_object_get_data(G_OBJECT(view), "weft-download-question");
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    Download* d = state_of(download);
    bool clicked = GPOINTER_TO_INT(data);
    d->name = downloads::safe_download_name(suggested ? suggested : "");
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (clicked) {
        start(*d);
        // TRUE keeps the default handler from choosing a destination. That holds for the paths
        // below too, where the download is cancelled or gets its destination only after the
        // answer.
        return TRUE;
    }
    if (view_is_asking(view)) {
        // No reason, row or partial file exists at this point, so on_finished ends without showing
        // anything.
        webkit_download_cancel(download);
        return TRUE;
    }
    ask(*d, view);
    if (view) {
        g_object_set_data(G_OBJECT(view), "weft-download-question", d->question);
        g_signal_connect_swapped(d->question, "destroy", G_CALLBACK(+[](WebKitWebView* v) {
                                     g_object_set_data(G_OBJECT(v), "weft-download-question",
                                                       nullptr);
                                 }),
                                 view);
    }
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* d = new Download;
    d->download = download;
    d->openers = static_cast<DownloadOpeners*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    bool clicked = false;
    if (view) {
        // The note is taken at the start and its result travels as the signal's data, since taking
        // it a second time would find nothing. A download without a view has no log and no window:
        // it asks, and runs without a row.
        if (auto* log =
                static_cast<GestureLog*>(g_object_get_data(G_OBJECT(view), "weft-gestures")))
            clicked = log->take(webkit_uri_request_get_uri(webkit_download_get_request(download)));
        d->window =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), "weft-download-window"));
        if (d->window)
            g_object_add_weak_pointer(G_OBJECT(d->window), reinterpret_cast<gpointer*>(&d->window));
    }
    // Ties the state to the download: it is deleted when the download is finalized, so handlers
    // need not free it.
    g_object_set_data_full(G_OBJECT(download), "weft-download", d,
                           [](gpointer p) { delete static_cast<Download*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                     GINT_TO_POINTER(clicked));
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

} // namespace

void handle_downloads(WebKitWebContext* context, DownloadOpeners openers) {
    auto* kept = new DownloadOpeners(std::move(openers));
    // The context owns the openers, and each download of that context keeps only a plain pointer
    // to them.
    g_object_set_data_full(G_OBJECT(context), "weft-download-openers", kept,
                           [](gpointer p) { delete static_cast<DownloadOpeners*>(p); });
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), kept);
}

void watch_downloads(WebKitWebView* view, GtkWidget* window) {
    auto* log = new GestureLog;
    g_object_set_data_full(G_OBJECT(view), "weft-gestures", log,
                           [](gpointer p) { delete static_cast<GestureLog*>(p); });
    // Stored without a reference; each download sets its own weak pointer to the window when it
    // starts.
    g_object_set_data(G_OBJECT(view), "weft-download-window", window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(note_gesture), log);
}

} // namespace weft::gtk
