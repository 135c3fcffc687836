// Drags over a web view: the shell's when they carry local files, the web view's otherwise.
//
// Whose a drag is must be known before the web view sees it. A drag started in this program
// (the page's own) is the web view's at once, and so is a drag that offers no text/uri-list. For
// a drag from another program that offers one, the list is fetched first through a widget of the
// shell's own, so the web view never sees that data, and the drag waits unanswered meanwhile: a
// list with a local file makes it the shell's; otherwise the motion or drop that waited is
// replayed to the web view, whose drag it is from then on.
#include "file_drags.hpp"

#include "glib_handles.hpp"
#include "window_events.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace weft::gtk {
namespace {

constexpr const char* drags_key = "weft-file-drags";

GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
    for (GList* each = gdk_drag_context_list_targets(context); each; each = each->next)
        if (GDK_POINTER_TO_ATOM(each->data) == uri_list()) return true;
    return false;
}

// A copy, or a link where the source offers no copy; never a move, which would let the source
// delete its files once the shell has them.
GdkDragAction accepted_action(GdkDragContext* context) {
    GdkDragAction offered = gdk_drag_context_get_actions(context);
    if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
    if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

// The local files of a text/uri-list: "file:" URIs decoded into absolute paths. URIs of other
// schemes, and files named on another host, are left out.
std::vector<std::filesystem::path> local_paths(GtkSelectionData* selection) {
    std::vector<std::filesystem::path> paths;
    GStrvHandle uris(gtk_selection_data_get_uris(selection));
    for (gchar** uri = uris.get(); uri && *uri; ++uri) {
        gchar* host = nullptr;
        GCharHandle path(g_filename_from_uri(*uri, &host, nullptr));
        GCharHandle host_name(host);
        if (!path || !g_path_is_absolute(path.get())) continue;
        if (host_name && g_strcmp0(host_name.get(), "localhost") != 0) continue;
        paths.emplace_back(path.get());
    }
    return paths;
}

enum class Owner {
    undecided, // its text/uri-list is being fetched
    page,      // the web view's own handlers answer it
    shell,     // it carries local files
};

// One drag over the web view at a time, from its first motion until it leaves or drops.
struct Drags {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GObjectHandle<GtkWidget> fetcher;      // receives the data the shell asks for
    GObjectHandle<GdkDragContext> context; // while the drag lasts
    Owner owner = Owner::page;
    bool entered = false; // reported as entered
    bool dropping = false;
    bool leaving = false; // a leave waits for the idle: GTK sends one just before every drop
    std::vector<std::filesystem::path> paths;
    LogicalPoint position;
    guint time = 0; // of the last motion or drop

    ~Drags() {
        reset();
        gtk_widget_destroy(fetcher.get());
    }

    void reset() {
        context.reset();
        owner = Owner::page;
        entered = dropping = leaving = false;
        paths.clear();
    }

    // Starts following `drag` when it is new, and decides whose it is, or asks for its list.
    void follow(GdkDragContext* drag, guint at) {
        if (context.get() == drag) return;
        reset();
        context = adopt(GDK_DRAG_CONTEXT(g_object_ref(drag)));
        if (gtk_drag_get_source_widget(drag) || !offers_uri_list(drag)) {
            owner = Owner::page;
            return;
        }
        owner = Owner::undecided;
        gtk_drag_get_data(fetcher.get(), drag, uri_list(), at);
    }

    bool taken() const { return page_listening(window).drops && !paths.empty(); }

    // Answers the motion that is being waited for.
    void answer_motion() {
        gdk_drag_status(context.get(), taken() ? accepted_action(context.get()) : GdkDragAction(0),
                        time);
        if (!taken()) return;
        if (!entered) {
            entered = true;
            report_window_event(window, window_event::DragEntered{paths, position});
        } else {
            report_window_event(window, window_event::DragOver{position});
        }
    }

    // Ends the drop on the web view: the files are the shell's when the page hears them.
    void finish_drop() {
        const bool accept = taken() && accepted_action(context.get());
        gtk_drag_finish(context.get(), accept, FALSE, time);
        if (accept)
            report_window_event(window, window_event::DragDropped{std::move(paths), position});
        else if (entered)
            report_window_event(window, window_event::DragLeft{});
        reset();
    }

    // The drag is the web view's after all: it gets the motion, or the drop, that waited.
    void hand_to_page() {
        owner = Owner::page;
        if (leaving) return;
        auto drag = retain(context.get());
        gboolean handled = FALSE;
        g_signal_emit_by_name(view, "drag-motion", drag.get(), position.x, position.y, time,
                              &handled);
        if (dropping && context.get() == drag.get())
            g_signal_emit_by_name(view, "drag-drop", drag.get(), position.x, position.y, time,
                                  &handled);
    }
};

Drags& drags_of(GtkWidget* view) {
    return *attached<Drags>(view, drags_key);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time,
                        gpointer) {
    Drags& drags = drags_of(view);
    drags.follow(context, time);
    drags.leaving = false;
    drags.position = {x, y};
    drags.time = time;
    switch (drags.owner) {
    case Owner::page:
        return FALSE; // the web view's own handler answers
    case Owner::undecided:
        return TRUE; // answered once the list is known
    case Owner::shell:
        drags.answer_motion();
        return TRUE;
    }
    return FALSE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, int x, int y, guint time,
                      gpointer) {
    Drags& drags = drags_of(view);
    drags.follow(context, time);
    drags.leaving = false;
    drags.position = {x, y};
    drags.time = time;
    switch (drags.owner) {
    case Owner::page:
        return FALSE;
    case Owner::undecided:
        drags.dropping = true; // finished once the list is known
        return TRUE;
    case Owner::shell:
        drags.finish_drop();
        return TRUE;
    }
    return FALSE;
}

// The list the shell asked for arrives at its own widget, never at the web view.
void on_list_fetched(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                     guint, gpointer user) {
    Drags& drags = *static_cast<Drags*>(user);
    if (drags.context.get() != context || drags.owner != Owner::undecided) return;
    drags.paths = local_paths(data);
    if (drags.paths.empty()) return drags.hand_to_page();
    drags.owner = Owner::shell;
    if (drags.dropping)
        drags.finish_drop();
    else if (!drags.leaving)
        drags.answer_motion();
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
    Drags& drags = drags_of(view);
    if (drags.context.get() != context) return;
    // The web view's own handler hears only of its own drags.
    if (drags.owner != Owner::page) g_signal_stop_emission_by_name(view, "drag-leave");
    drags.leaving = true;
    // The view stays alive until the idle has run, however soon the window goes.
    auto held = retain(view);
    g_idle_add_full(G_PRIORITY_DEFAULT, run_work_once, work_data([held] {
                        Drags& later = drags_of(held.get());
                        if (!later.leaving) return; // it dropped, or came back
                        if (later.entered)
                            report_window_event(later.window, window_event::DragLeft{});
                        later.reset();
                    }),
                    free_work);
}

} // namespace

void take_file_drags(GtkWidget* window, WebKitWebView* view) {
    auto* drags = attach<Drags>(view, drags_key);
    drags->window = window;
    drags->view = GTK_WIDGET(view);
    drags->fetcher = adopt(GTK_WIDGET(g_object_ref_sink(gtk_invisible_new())));
    g_signal_connect(drags->fetcher.get(), "drag-data-received", G_CALLBACK(on_list_fetched),
                     drags);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
}

} // namespace weft::gtk
