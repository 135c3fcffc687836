/*
 * Turns a download's progress into what its shelf row shows: status text, progress value and
 * buttons. The functions keep no state, so a row follows from the values passed in alone.
 */
#include "download_shelf.hpp"

#include "user_texts.hpp"

namespace weft::chrome {

ShelfEntry shelf_entry(const DownloadProgress& download) {
    ShelfEntry entry;
    entry.name = download.name;
    if (!download.finished) {
        entry.state = ShelfEntry::State::running;
        entry.status = download.received.empty()
                           ? std::string(texts::download_in_progress)
                           : std::string(texts::download_in_progress) + " " + download.received;
        // An estimate of 0 counts as unknown and becomes -1, while 0.4 is passed on as it is.
        entry.fraction = download.estimated > 0 ? download.estimated : -1;
    } else if (download.saved) {
        entry.state = ShelfEntry::State::done;
        entry.status = texts::download_done;
        entry.fraction = 1;
    } else {
        // The fraction stays at its default of -1 here, and an empty failure is what tells a
        // cancelled download from a failed one.
        entry.state = ShelfEntry::State::failed;
        entry.status = download.failure.empty()
                           ? std::string(texts::download_cancelled)
                           : texts::fill(texts::download_failed, {download.failure});
    }
    return entry;
}

std::string cannot_open_status(std::string_view reason) {
    return texts::fill(texts::download_cannot_open, {reason});
}

ShelfButtons shelf_buttons(ShelfEntry::State state) {
    switch (state) {
    case ShelfEntry::State::running:
        return {.cancel = true};
    case ShelfEntry::State::done:
        return {.open = true, .reveal = true, .clear = true};
    case ShelfEntry::State::failed:
        // Leaves the switch for the return below it, which offers clear alone.
        break;
    }
    return {.clear = true};
}

std::string shelf_list_label(std::size_t others) {
    if (others == 0) return texts::download_list;
    return texts::fill(texts::download_others, {std::to_string(others)});
}

} // namespace weft::chrome
