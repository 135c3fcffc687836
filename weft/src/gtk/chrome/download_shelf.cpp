/*
 * Shows a window's downloads in a bar, with the newest in latest_ and all of them in a popover
 * list. items_ is the source of truth, oldest first: add, update and the clear methods change it,
 * then bring the widgets in line through show_in for a row and refresh for the bar. Buttons name a
 * download by its id, which is looked up again at the click, so one for an item that has gone does
 * nothing. The bar owns the shelf, while the window holds only a pointer for lookup.
 */
#include "download_shelf.hpp"

#include "core/chrome/download_name.hpp"
#include "core/chrome/user_texts.hpp"
#include "gtk/accessible.hpp"
#include "gtk/glib_handles.hpp"
#include "gtk/page_frame.hpp"

#include <algorithm>
#include <vector>

namespace weft::gtk {
namespace {

// Used on two objects: the bar's entry owns the shelf, the window's entry only points to it.
constexpr const char* shelf_key = "weft-download-shelf";
// The list of all downloads scrolls beyond this height, in logical pixels.
constexpr int list_max_height = 320;
constexpr int list_width = 560;

// Runs a member of the shelf for one download when a button is clicked.
struct Click {
    std::function<void()> run;
};

// The Click belongs to the signal connection and is freed with it, at the latest when the button
// goes.
void connect_click(GtkWidget* button, std::function<void()> run) {
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                              // A copy: the work may clear the row that holds this button.
                              auto run = static_cast<Click*>(data)->run;
                              run();
                          }),
                          user_data<Click>(std::move(run)), delete_closure_data<Click>,
                          GConnectFlags(0));
}

bool finished(const ShelfEntry& entry) {
    return entry.finished();
}

} // namespace

// Makes the shelf on first use, whereas find_in only looks and gives null when no download has
// needed one yet.
DownloadShelf* DownloadShelf::of(GtkWidget* window) {
    // A window on its way out gets no new shelf: its page frame is gone.
    if (!window || gtk_widget_in_destruction(window)) return nullptr;
    if (auto* shelf = attached<DownloadShelf>(window, shelf_key)) return shelf;
    std::unique_ptr<DownloadShelf> made(new DownloadShelf(window));
    GtkWidget* bar = made->bar_;
    // The shelf lives as long as its bar, which goes with the window.
    auto* shelf = attach(bar, shelf_key, std::move(made));
    // Set without a destroy function, since the bar already frees the shelf and a second owner
    // would free it twice.
    g_object_set_data(G_OBJECT(window), shelf_key, shelf);
    // The bar can go before the window does. Clearing the pointer then keeps find_in, which does
    // not check for destruction, from returning a freed shelf.
    g_signal_connect(shelf->bar_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer window) {
                         g_object_set_data(G_OBJECT(window), shelf_key, nullptr);
                     }),
                     window);
    return shelf;
}

DownloadShelf* DownloadShelf::find_in(GtkWidget* window) {
    return attached<DownloadShelf>(window, shelf_key);
}

unsigned DownloadShelf::running() const {
    return unsigned(std::count_if(items_.begin(), items_.end(),
                                  [](const Item& i) { return !finished(i.entry); }));
}

void DownloadShelf::cancel_running() {
    // The actions are copied out first because a cancel may change items_ while it runs, which
    // would upset a loop over it.
    std::vector<std::function<void()>> cancels;
    for (const auto& item : items_)
        if (!finished(item.entry) && item.actions.cancel) cancels.push_back(item.actions.cancel);
    for (auto& cancel : cancels)
        cancel();
}

DownloadShelf::DownloadShelf(GtkWidget* window) {
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_name(bar_, "weft-downloads");
    gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);
    describe_for_screen_readers(bar_, ATK_ROLE_TOOL_BAR, texts::download_shelf);

    // This row stays for the shelf's whole life and is refilled with whichever download is newest;
    // rows in the list belong to one item each.
    latest_ = make_row(false);
    gtk_box_pack_start(GTK_BOX(bar_), latest_.box, TRUE, TRUE, 0);

    list_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    // Together with the natural height passed on below, this lets the popover grow with its rows
    // up to the limit and scroll only after that.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), list_max_height);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_widget_set_size_request(scroller, list_width, -1);
    gtk_container_add(GTK_CONTAINER(scroller), list_);
    describe_for_screen_readers(list_, ATK_ROLE_LIST, texts::download_list);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(content), 6);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);
    // Opening the popover does not show its children, so they are made visible once here.
    gtk_widget_show_all(content);

    list_button_ = gtk_menu_button_new();
    gtk_menu_button_set_direction(GTK_MENU_BUTTON(list_button_), GTK_ARROW_UP);
    popover_ = gtk_popover_new(list_button_);
    gtk_container_add(GTK_CONTAINER(popover_), content);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(list_button_), popover_);
    gtk_box_pack_start(GTK_BOX(bar_), list_button_, FALSE, FALSE, 0);
    clear_button_ = gtk_button_new_with_label(texts::download_clear_finished);
    connect_click(clear_button_, [this] { clear_finished(); });
    gtk_box_pack_start(GTK_BOX(bar_), clear_button_, FALSE, FALSE, 0);

    add_bar(window, bar_, false);
}

// Builds the widgets of a row without content; show_in fills them. List rows get narrower limits
// than the bar's row, for instance 28 characters of stem instead of 40.
DownloadShelf::Row DownloadShelf::make_row(bool in_list) {
    Row row;
    row.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    if (in_list) gtk_container_set_border_width(GTK_CONTAINER(row.box), 4);
    // The name in two parts: the stem gives way in its middle, the extension never does.
    GtkWidget* name = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    row.stem = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(row.stem), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_single_line_mode(GTK_LABEL(row.stem), TRUE);
    // A floor for the ellipsized label, so that a narrow window cannot squeeze the stem away
    // entirely.
    gtk_label_set_width_chars(GTK_LABEL(row.stem), 4);
    gtk_label_set_max_width_chars(GTK_LABEL(row.stem), in_list ? 28 : 40);
    // Aligned to the right, so the stem's text stays against its extension when the label is wider
    // than the text.
    gtk_label_set_xalign(GTK_LABEL(row.stem), 1);
    row.extension = gtk_label_new(nullptr);
    gtk_label_set_single_line_mode(GTK_LABEL(row.extension), TRUE);
    gtk_label_set_xalign(GTK_LABEL(row.extension), 0);
    gtk_box_pack_start(GTK_BOX(name), row.stem, FALSE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(name), row.extension, FALSE, FALSE, 0);
    row.status = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(row.status), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(row.status), TRUE);
    gtk_label_set_width_chars(GTK_LABEL(row.status), 4);
    gtk_label_set_max_width_chars(GTK_LABEL(row.status), in_list ? 24 : 36);
    gtk_label_set_xalign(GTK_LABEL(row.status), 0);
    row.progress = gtk_progress_bar_new();
    gtk_widget_set_valign(row.progress, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(row.progress, in_list ? 80 : 120, -1);
    row.buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(row.box), name, FALSE, TRUE, 0);
    // The status is the one part that expands: it takes the spare width and keeps the progress bar
    // and buttons at the row's end.
    gtk_box_pack_start(GTK_BOX(row.box), row.status, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row.box), row.progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row.box), row.buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(row.box);
    return row;
}

// The click handler captures the id rather than the item, which may be gone by the time of the
// click.
void DownloadShelf::add_button(Row& row, const char* text, Id id, void (DownloadShelf::*run)(Id)) {
    GtkWidget* button = gtk_button_new_with_label(text);
    connect_click(button, [this, id, run] { (this->*run)(id); });
    gtk_box_pack_start(GTK_BOX(row.buttons), button, FALSE, FALSE, 0);
    gtk_widget_show(button);
}

// Fills a row with what an item is now; its buttons are made again only when it changes state.
void DownloadShelf::show_in(Row& row, const Item& item) {
    auto parts = downloads::split_extension(item.entry.name);
    gtk_label_set_text(GTK_LABEL(row.stem), parts.stem.c_str());
    gtk_label_set_text(GTK_LABEL(row.extension), parts.extension.c_str());
    gtk_widget_set_tooltip_text(row.box, item.entry.name.c_str());
    gtk_label_set_text(GTK_LABEL(row.status), item.entry.status.c_str());
    // Read out whole: the full name, then the state.
    std::string spoken = item.entry.name + " — " + item.entry.status;
    atk_object_set_name(gtk_widget_get_accessible(row.box), spoken.c_str());
    if (item.entry.state == ShelfEntry::State::running) {
        gtk_widget_show(row.progress);
        // GTK takes fractions from 0 to 1, so 1.02 is shown as 1. A negative fraction gives no
        // position: each call moves the pulse one step, so it advances only as updates arrive.
        if (item.entry.fraction >= 0)
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.progress),
                                          std::min(item.entry.fraction, 1.0));
        else
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.progress));
    } else {
        gtk_widget_hide(row.progress);
    }
    // A running download going from 0.3 to 0.4 keeps its id and state and returns here, so a
    // button being pressed or holding the focus survives. When latest_ passes from item 4 to item
    // 5, both running, the ids differ and Cancel is rebuilt to act on 5.
    if (row.has_buttons && row.shown == item.id && row.shown_state == item.entry.state) return;
    // GTK returns a copy of the child list, so destroying the children does not disturb the walk;
    // the handle frees the copy.
    GListHandle children(gtk_container_get_children(GTK_CONTAINER(row.buttons)));
    for (GList* child = children.get(); child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    row.shown = item.id;
    row.shown_state = item.entry.state;
    row.has_buttons = true;
    chrome::ShelfButtons buttons = chrome::shelf_buttons(item.entry.state);
    // A button needs both a state that permits it and an action to run. Clearing needs no action
    // from the caller, as the shelf does it itself.
    if (buttons.cancel && item.actions.cancel)
        add_button(row, texts::download_cancel, item.id, &DownloadShelf::run_cancel);
    if (buttons.open && item.actions.open)
        add_button(row, texts::download_open, item.id, &DownloadShelf::run_open);
    if (buttons.reveal && item.actions.reveal)
        add_button(row, texts::download_show_in_folder, item.id, &DownloadShelf::run_reveal);
    if (buttons.clear) add_button(row, texts::download_clear, item.id, &DownloadShelf::run_clear);
}

DownloadShelf::Id DownloadShelf::add(ShelfEntry entry, ShelfActions actions) {
    Item& item = items_.emplace_back(Item{next_id_++, std::move(entry), std::move(actions), {}});
    item.row = make_row(true);
    gtk_box_pack_start(GTK_BOX(list_), item.row.box, FALSE, FALSE, 0);
    // items_ runs the other way, oldest first, so its last element matches the top row.
    gtk_box_reorder_child(GTK_BOX(list_), item.row.box, 0); // newest first
    show_in(item.row, item);
    // The new item is now last in items_, so this also puts it in the bar.
    refresh();
    return item.id;
}

// Updates for an id no longer listed, such as a cleared download's, are ignored.
void DownloadShelf::update(Id id, ShelfEntry entry) {
    Item* item = find(id);
    if (!item) return;
    // Compared before the move below overwrites the old state.
    bool state_changed = item->entry.state != entry.state;
    item->entry = std::move(entry);
    show_in(item->row, *item);
    if (!items_.empty() && items_.back().id == id) show_in(latest_, *item);
    // Plain progress leaves the count and the clear button as they were, so only a change of state
    // needs the full refresh.
    if (state_changed) refresh();
}

void DownloadShelf::clear(Id id) {
    auto found =
        std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
    // A download still running stays listed, so its Cancel button remains within reach.
    if (found == items_.end() || !finished(found->entry)) return;
    // The widget goes first, because the erase drops the pointer to it.
    gtk_widget_destroy(found->row.box);
    items_.erase(found);
    refresh();
}

void DownloadShelf::clear_finished() {
    for (auto it = items_.begin(); it != items_.end();) {
        if (finished(it->entry)) {
            gtk_widget_destroy(it->row.box);
            // erase returns the element after the removed one; advancing again would skip it.
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    refresh();
}

// Shows the latest download in the bar and counts the others; hides the bar when it is empty.
void DownloadShelf::refresh() {
    if (items_.empty()) {
        gtk_widget_hide(popover_);
        gtk_widget_hide(bar_);
        // The last item's buttons are still in the hidden row; this makes the next show_in replace
        // them.
        latest_.has_buttons = false;
        return;
    }
    // When the newest download is cleared, the one before it moves up into the bar.
    show_in(latest_, items_.back());
    // Cannot wrap below zero, as the empty case has returned above. With three downloads, the
    // label is made for two.
    std::size_t others = items_.size() - 1;
    std::string label = chrome::shelf_list_label(others);
    gtk_button_set_label(GTK_BUTTON(list_button_), label.c_str());
    bool any_finished =
        std::any_of(items_.begin(), items_.end(), [](const Item& i) { return finished(i.entry); });
    gtk_widget_set_sensitive(clear_button_, any_finished);
    gtk_widget_show(list_button_);
    gtk_widget_show(clear_button_);
    gtk_widget_show(bar_);
}

// The pointer holds only while items_ is unchanged, so it must not be kept across an action or a
// clear.
DownloadShelf::Item* DownloadShelf::find(Id id) {
    for (auto& item : items_)
        if (item.id == id) return &item;
    return nullptr;
}

void DownloadShelf::run_open(Id id) {
    if (Item* item = find(id); item && item->actions.open) {
        // Copied because the action may lead to the item's removal, which would destroy the
        // std::function while it runs.
        auto open = item->actions.open;
        open();
    }
}

void DownloadShelf::run_reveal(Id id) {
    if (Item* item = find(id); item && item->actions.reveal) {
        auto reveal = item->actions.reveal;
        reveal();
    }
}

void DownloadShelf::run_cancel(Id id) {
    if (Item* item = find(id); item && item->actions.cancel) {
        auto cancel = item->actions.cancel;
        // This may reach update or clear before it returns, so item is not used after the call.
        cancel();
    }
}

} // namespace weft::gtk
