#pragma once

#include <string_view>

namespace weft::chrome {

// What the find bar below a page does. Typing searches the page (case-insensitive, wrapping
// around); Enter and "next" go to the next match, Shift+Enter and "previous" to the one before,
// and either starts a search when none is held; Escape or "close" closes the bar.
enum class FindStep {
    finish,   // forget the search and its highlights: the field is empty
    search,   // search the page for the field's text
    next,     // go to the next match of the search held
    previous, // go to the match before
    close,    // forget the search and close the bar
};

// The most matches a search counts and highlights.
inline constexpr unsigned find_max_matches = 1000;

// The field's text is now `text`.
FindStep find_text_changed(std::string_view text);

// The user asked for the next or the previous match; `searching`: a search is held.
FindStep find_next(bool searching);
FindStep find_previous(bool searching);

// A key in the search field.
enum class FindKey { escape, enter };
FindStep find_key(FindKey key, bool shift);

// What the bar says after the page was searched: nothing, or that nothing matched.
std::string_view find_status(bool found);

} // namespace weft::chrome
