/*
 * Maps each find bar event to the step to take; it holds no state, so the caller says whether a
 * search is held.
 */
#include "find_bar.hpp"

#include "user_texts.hpp"

namespace weft::chrome {

FindStep find_text_changed(std::string_view text) {
    return text.empty() ? FindStep::finish : FindStep::search;
}

FindStep find_next(bool searching) {
    return searching ? FindStep::next : FindStep::search;
}

FindStep find_previous(bool searching) {
    return searching ? FindStep::previous : FindStep::search;
}

// Escape closes whether or not shift is down; shift matters for enter alone.
FindStep find_key(FindKey key, bool shift) {
    if (key == FindKey::escape) return FindStep::close;
    return shift ? FindStep::previous : FindStep::next;
}

std::string_view find_status(bool found) {
    return found ? "" : texts::find_no_match;
}

} // namespace weft::chrome
