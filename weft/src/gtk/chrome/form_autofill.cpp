/*
 * Offers earlier values for the form field in use and passes reports of the page's forms to a
 * SuggestionList. Messages from the web process arrive in on_message(), keys in on_key(), and both
 * feed the list, which calls back through SuggestionSurface to show, hide or fill. ViewAutofill
 * draws the list and is attached to the web view; the store of entries is attached to the web
 * context, so views of one context share it. The keyboard focus has to stay in the web view
 * throughout, since the keys are read there and losing the focus is reported to the list.
 */
#include "form_autofill.hpp"

#include "core/autofill/form_entries.hpp"
#include "core/autofill/suggestion_list.hpp"
#include "core/chrome/user_texts.hpp"
#include "gtk/glib_handles.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace weft::gtk {
namespace {

using namespace weft::autofill;

constexpr const char* entries_key = "weft-form-entries";
constexpr const char* autofill_key = "weft-form-autofill";

// The store of one web context, opened when first needed; none for a context without a data
// folder. A store that cannot be opened is not tried again in this run.
struct ContextEntries {
    std::string file;
    std::optional<FormEntries> entries;
    bool failed = false;

    // Opens the file on the first call and returns the same store from then on. After a failed
    // opening each call returns null, so callers must be ready for that.
    FormEntries* get() {
        if (!entries && !failed) {
            auto opened = FormEntries::open(file);
            if (opened)
                entries.emplace(std::move(*opened));
            else
                failed = true;
        }
        return entries ? &*entries : nullptr;
    }
};

ContextEntries* entries_of(WebKitWebContext* context) {
    // One store per context: a second view of the same context finds the one attached by the
    // first.
    if (auto* known = attached<ContextEntries>(context, entries_key)) return known;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    const char* folder = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
    // Nothing is attached in this case, so a later call looks for the folder again.
    if (!folder) return nullptr;
    auto* entries = attach<ContextEntries>(context, entries_key);
    entries->file = take_string(g_build_filename(folder, "form-entries.sqlite", nullptr));
    return entries;
}

// The list of one web view: a pop-up window of rows under the field. A pop-up window of its
// own rather than a popover inside the view's window: showing a popover redraws the whole
// window, web view included, which took five frames and more before the list was on screen.
class ViewAutofill final : public SuggestionSurface {
  public:
    // list_ is built with a reference to this object while list_window_ and rows_ are not yet set.
    // The constructor of SuggestionList must therefore not call show() or hide().
    ViewAutofill(WebKitWebView* view, bool remember)
        : view_(view), list_(*this, entries_source(view), remember) {
        // GTK already owns a new top-level window, so the sink call adds a second reference. It
        // keeps the pointer valid for hide() even after view_destroyed() has destroyed the widget.
        list_window_ = adopt(GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_POPUP))));
        gtk_window_set_type_hint(GTK_WINDOW(list_window_.get()), GDK_WINDOW_TYPE_HINT_COMBO);
        // The window, the list box and each row refuse the focus. Otherwise a click in the list
        // could take the keyboard from the web view, whose "focus-out-event" is passed on to the
        // list.
        gtk_widget_set_can_focus(list_window_.get(), FALSE);
        atk_object_set_name(gtk_widget_get_accessible(list_window_.get()), texts::autofill_list);
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
        rows_ = gtk_list_box_new();
        gtk_widget_set_can_focus(rows_, FALSE);
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(rows_), GTK_SELECTION_SINGLE);
        gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(rows_), TRUE);
        atk_object_set_name(gtk_widget_get_accessible(rows_), texts::autofill_list);
        g_signal_connect(rows_, "row-activated", G_CALLBACK(on_row_activated), this);
        gtk_container_add(GTK_CONTAINER(frame), rows_);
        gtk_container_add(GTK_CONTAINER(list_window_.get()), frame);
        gtk_widget_show_all(frame);
    }

    // The view is going: its list goes with it.
    void view_destroyed() { gtk_widget_destroy(list_window_.get()); }

    SuggestionList& list() { return list_; }

    // Draws the values with their selection and places the window against the field `at`, given in
    // the view's coordinates. It can be called again while the list is on screen, for instance to
    // move the selection.
    void show(const std::vector<std::string>& values, std::optional<std::size_t> selected,
              const Rect& at) override {
        // The rows are rebuilt only for new values; a change of selection or place keeps them.
        if (values != shown_values_) {
            gtk_container_foreach(
                GTK_CONTAINER(rows_), [](GtkWidget* row, gpointer) { gtk_widget_destroy(row); },
                nullptr);
            for (const auto& value : values) {
                GtkWidget* label = gtk_label_new(value.c_str());
                gtk_label_set_xalign(GTK_LABEL(label), 0);
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
                gtk_widget_set_margin_start(label, 8);
                gtk_widget_set_margin_end(label, 8);
                gtk_widget_set_margin_top(label, 4);
                gtk_widget_set_margin_bottom(label, 4);
                GtkWidget* row = gtk_list_box_row_new();
                gtk_widget_set_can_focus(row, FALSE);
                gtk_widget_set_tooltip_text(row, texts::autofill_forget_hint);
                gtk_container_add(GTK_CONTAINER(row), label);
                gtk_container_add(GTK_CONTAINER(rows_), row);
                gtk_widget_show_all(row);
            }
            shown_values_ = values;
        }
        // Rows are added in the order of the values, so an index into the values is also a row
        // number. Without a selection the highlight is taken off.
        GtkListBoxRow* row =
            selected ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(rows_), int(*selected)) : nullptr;
        if (row)
            gtk_list_box_select_row(GTK_LIST_BOX(rows_), row);
        else
            gtk_list_box_unselect_all(GTK_LIST_BOX(rows_));
        GtkAllocation view{};
        gtk_widget_get_allocation(GTK_WIDGET(view_), &view);
        // The field's box, kept inside the view: a page cannot point the list elsewhere.
        auto clamp = [](double v, int low, int high) {
            // std::clamp needs its bounds in order. In a view 0 pixels wide the upper bound for x
            // is -1, and max(0, -1) makes it 0.
            return int(std::clamp(v, double(low), double(std::max(low, high))));
        };
        GdkRectangle field;
        field.x = clamp(at.x, 0, view.width - 1);
        field.y = clamp(at.y, 0, view.height - 1);
        // The width is limited by what is left to the right of x. In a view 800 wide, a field at x
        // 780 with width 200 gets min(200, 800 - 780) = 20.
        field.width = std::max(1, clamp(at.width, 1, view.width - field.x));
        field.height = std::max(1, clamp(at.height, 1, view.height - field.y));
        // Placed against the field in the view's top-level window, below it, or above it where
        // the screen ends: the way GTK places its own menus, on X11 and on Wayland.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
        // A view that is in no window has some other widget at its top, and there is nothing to
        // place the list against.
        if (!gtk_widget_is_toplevel(top)) return;
        // From here on field.x and field.y count from the corner of the top-level window; the size
        // is unchanged.
        gtk_widget_translate_coordinates(GTK_WIDGET(view_), top, field.x, field.y, &field.x,
                                         &field.y);
        // Connected when the top-level window differs from the last one seen, not on each show.
        // The handler is tied to the lifetime of the view, which is also its data.
        if (top != watched_top_) {
            // The list stays where it was put on the screen: it goes when its window moves.
            g_signal_connect_object(top, "configure-event", G_CALLBACK(on_window_moved), view_,
                                    GConnectFlags(0));
            watched_top_ = top;
        }
        // The rectangle for gdk_window_move_to_rect() is relative to the window this one is
        // transient for, so this must be set before the move.
        gtk_window_set_transient_for(GTK_WINDOW(list_window_.get()), GTK_WINDOW(top));
        gtk_window_set_attached_to(GTK_WINDOW(list_window_.get()), GTK_WIDGET(view_));
        // At least as wide as the field; -1 leaves the height to the rows.
        gtk_widget_set_size_request(list_window_.get(), field.width, -1);
        // The GdkWindow that is moved next exists only once the widget is realized.
        gtk_widget_realize(list_window_.get());
        // Joins the top left corner of the list to the bottom left corner of the field. The flip
        // hint puts the list above the field when there is no room below, and the slide hint
        // shifts it sideways to keep it on the screen.
        gdk_window_move_to_rect(gtk_widget_get_window(list_window_.get()), &field,
                                GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                GdkAnchorHints(GDK_ANCHOR_FLIP_Y | GDK_ANCHOR_SLIDE_X), 0, 0);
        gtk_widget_show(list_window_.get());
    }

    void hide() override { gtk_widget_hide(list_window_.get()); }

    // In CSS pixels at the view's zoom level.
    Rect view_box() const override {
        GtkAllocation view{};
        gtk_widget_get_allocation(GTK_WIDGET(view_), &view);
        double zoom = webkit_web_view_get_zoom_level(view_);
        // Written as a negation so that NaN is caught along with zero and negative levels, before
        // the division.
        if (!(zoom > 0)) zoom = 1;
        // A view 1200 pixels wide at zoom 1.5 is 800 CSS pixels wide.
        return Rect{0, 0, view.width / zoom, view.height / zoom};
    }

    void fill(const FillField& fill) override {
        const std::string text = encode_fill(fill);
        WebKitUserMessage* message =
            webkit_user_message_new(message_name, g_variant_new_string(text.c_str()));
        // No callback is given, so neither a reply nor a failure to deliver is noticed here.
        webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
    }

  private:
    // Gives an empty function for a context without a data folder. Otherwise the store is opened
    // when the function is first called, not when the view is set up; the captured pointer belongs
    // to the context.
    static SuggestionList::EntriesSource entries_source(WebKitWebView* view) {
        ContextEntries* entries = entries_of(webkit_web_view_get_context(view));
        if (!entries) return {};
        return [entries] { return entries->get(); };
    }

    static gboolean on_window_moved(GtkWidget*, GdkEvent*, gpointer view) {
        // The handler's data is the view, so the ViewAutofill is looked up by its key.
        if (auto* self =
                static_cast<ViewAutofill*>(g_object_get_data(G_OBJECT(view), autofill_key)))
            self->list_.view_unfocused();
        return FALSE;
    }

    static void on_row_activated(GtkListBox*, GtkListBoxRow* row, gpointer self) {
        // The row number is the index of the value, as in show().
        static_cast<ViewAutofill*>(self)->list_.choose(
            std::size_t(gtk_list_box_row_get_index(row)));
    }

    WebKitWebView* view_;
    SuggestionList list_;
    GObjectHandle<GtkWidget> list_window_; // a reference of its own besides GTK's
    // Only compared with the current top-level window, never followed, so it may outlive the
    // window it names.
    GtkWidget* watched_top_ = nullptr;
    GtkWidget* rows_;
    // What rows_ holds now; show() must keep the two in step.
    std::vector<std::string> shown_values_;
};

ViewAutofill* autofill_of(gpointer data) {
    return static_cast<ViewAutofill*>(data);
}

// Returns FALSE for messages of another name, which leaves them to the view's other handlers. A
// message of this name counts as handled even when it is dropped for its type, size or content.
gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (std::strcmp(webkit_user_message_get_name(message), message_name) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    // The size is checked before any decoding is done.
    if (length > max_message_bytes) return TRUE;
    auto report = decode_page_report(std::string_view(text, length));
    if (!report) return TRUE;
    const char* uri = webkit_web_view_get_uri(view);
    // The origin comes from the view's own address, not from the message. A view without an
    // address passes an empty string.
    autofill_of(data)->list().report(*report, serialized_origin_of(uri ? uri : ""),
                                     SuggestionList::Clock::now());
    return TRUE;
}

// Runs before the web view's own key handling, and TRUE keeps the key from the page. For the
// list's keys the answer is that of list.key(), so a key the list does not take reaches the page
// as usual.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    SuggestionList& list = autofill_of(data)->list();
    // Drops the state of Caps Lock and Num Lock, which would otherwise make the comparisons with 0
    // and with Shift fail.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return modifiers == 0 && list.key(ListKey::down);
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return modifiers == 0 && list.key(ListKey::up);
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return modifiers == 0 && list.key(ListKey::enter);
    case GDK_KEY_Escape:
        return modifiers == 0 && list.key(ListKey::escape);
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        // When the list has no use for it, Shift+Delete goes on to the check below and counts as
        // editing.
        if (modifiers == GDK_SHIFT_MASK && list.key(ListKey::forget)) return TRUE;
        break;
    default:
        break;
    }
    bool edits = event->keyval == GDK_KEY_BackSpace || event->keyval == GDK_KEY_Delete ||
                 event->keyval == GDK_KEY_KP_Delete || gdk_keyval_to_unicode(event->keyval) != 0;
    // A key counts as typing if it deletes or stands for a character, unless Ctrl or Alt is held:
    // "a" and Shift+A count, Ctrl+C and F5 do not.
    if (edits && (modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0)
        list.user_typed(SuggestionList::Clock::now());
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Until the commit the old page is still showing, and its fields are still in use.
    if (event == WEBKIT_LOAD_COMMITTED) autofill_of(data)->list().page_changed();
}

} // namespace

void offer_form_autofill(WebKitWebView* view, bool remember) {
    // Freed with the view, after its last signal.
    auto* autofill = attach<ViewAutofill>(view, autofill_key, view, remember);
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         autofill_of(data)->view_destroyed();
                     }),
                     autofill);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), autofill);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), autofill);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), autofill);
    // With the web process gone its fields are gone too, so this is treated like a change of page.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer data) { autofill_of(data)->list().page_changed(); }),
                     autofill);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                         autofill_of(data)->list().view_unfocused();
                         return FALSE;
                     }),
                     autofill);
    // Scrolling can move the field, and the list, being a window of its own, would not follow.
    // FALSE lets the view scroll as usual.
    g_signal_connect(view, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                         autofill_of(data)->list().view_unfocused();
                         return FALSE;
                     }),
                     autofill);
}

} // namespace weft::gtk
