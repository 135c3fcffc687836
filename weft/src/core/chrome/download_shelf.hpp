#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace weft::chrome {

// What the download shelf shows of one download.
struct ShelfEntry {
    enum class State { running, done, failed };
    State state = State::running;
    std::string name;
    std::string status;   // the state in words
    double fraction = -1; // progress from 0 to 1, or below 0 while unknown

    bool finished() const { return state != State::running; }
};

// Where one download stands.
struct DownloadProgress {
    std::string name;      // the safe name; the final one once saved
    bool finished = false; // the engine is done with it, whatever the outcome
    bool saved = false;    // it was renamed to its final name
    std::string received;  // how much arrived so far, in the desktop's words; "" for nothing
    double estimated = 0;  // the engine's estimate of the progress, from 0 to 1
    std::string failure;   // why it failed; "" when it was cancelled or has not failed
};

// The shelf's entry for a download: while it runs, how much arrived and how far it is (unknown
// while the engine has no estimate); once saved, done; else failed, with the reason, or
// cancelled, and in either case that nothing was saved.
ShelfEntry shelf_entry(const DownloadProgress& download);

// The status of a download that could not be opened or shown in its folder.
std::string cannot_open_status(std::string_view reason);

// The buttons of a download's row, in this order: cancel while it runs; open and show in folder
// once it is done; clear once it has ended.
struct ShelfButtons {
    bool cancel = false;
    bool open = false;
    bool reveal = false;
    bool clear = false;
    bool operator==(const ShelfButtons&) const = default;
};
ShelfButtons shelf_buttons(ShelfEntry::State state);

// The label of the button that opens the list of all downloads, with `others` downloads besides
// the latest, which the bar shows.
std::string shelf_list_label(std::size_t others);

} // namespace weft::chrome
