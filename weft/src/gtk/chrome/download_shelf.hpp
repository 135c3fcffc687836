#pragma once

#include "core/chrome/download_shelf.hpp"

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <list>
#include <string>

namespace weft::gtk {

// What the shelf shows of one download (core/chrome/download_shelf.hpp).
using ShelfEntry = chrome::ShelfEntry;

// What the buttons of a download do. Open and show in folder appear once it is done, cancel
// while it runs, clear once it has ended.
struct ShelfActions {
    std::function<void()> open;
    std::function<void()> reveal;
    std::function<void()> cancel;
};

// A window's downloads, in a bar of one row under its page: the latest download with its
// progress and buttons, how many others there are, and a button that opens the list of all of
// them above the bar, in a box of bounded height that scrolls. No number of downloads makes the
// bar taller, so it never pushes the page out of the window. Downloads that have ended can be
// cleared one by one or all at once; the bar hides when none is left.
class DownloadShelf {
  public:
    using Id = std::uint64_t;

    // The shelf of `window` (a window made with make_page_frame), made when first needed and
    // destroyed with the window; null once the window is being destroyed.
    static DownloadShelf* of(GtkWidget* window);
    // The shelf of `window` if it has one.
    static DownloadShelf* find_in(GtkWidget* window);

    Id add(ShelfEntry entry, ShelfActions actions);
    void update(Id id, ShelfEntry entry);
    void clear(Id id);
    void clear_finished();
    // The downloads that run, and cancelling them all.
    unsigned running() const;
    void cancel_running();

  private:
    // The widgets that show one download: in the bar for the latest, in the list for each.
    struct Row {
        GtkWidget* box = nullptr;
        GtkWidget* stem = nullptr;
        GtkWidget* extension = nullptr;
        GtkWidget* status = nullptr;
        GtkWidget* progress = nullptr;
        GtkWidget* buttons = nullptr;
        Id shown = 0;
        ShelfEntry::State shown_state = ShelfEntry::State::running;
        bool has_buttons = false;
    };
    struct Item {
        Id id;
        ShelfEntry entry;
        ShelfActions actions;
        Row row; // in the list
    };

    explicit DownloadShelf(GtkWidget* window);
    Row make_row(bool in_list);
    void show_in(Row& row, const Item& item);
    void add_button(Row& row, const char* text, Id id, void (DownloadShelf::*run)(Id));
    void refresh();
    Item* find(Id id);
    void run_open(Id id);
    void run_reveal(Id id);
    void run_cancel(Id id);
    void run_clear(Id id) { clear(id); }

    GtkWidget* bar_;
    Row latest_;
    GtkWidget* list_button_;
    GtkWidget* clear_button_;
    GtkWidget* popover_;
    GtkWidget* list_;
    std::list<Item> items_; // oldest first
    Id next_id_ = 1;
};

} // namespace weft::gtk
