/*
 * Shortens a link's address to fit the hint and picks the side of the page the hint goes on.
 * elide_address splits the address into a head that is kept and a rest that with_rest cuts in the
 * middle. Lengths are counted in UTF-8 code points, while positions are byte offsets.
 */
#include "link_hint.hpp"

#include <algorithm>

namespace weft::chrome {
namespace {

constexpr std::string_view ellipsis = "…";

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool continues(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t chars_in(std::string_view text) {
    return std::size_t(std::ranges::count_if(text, [](char c) { return !continues(c); }));
}

// The first `count` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // Stops at the first byte of the character after the last one wanted, so the cut never
        // splits a character.
        if (!continues(text[at]) && seen++ == count) break;
    }
    return text.substr(0, at);
}

// The last `count` characters of `text`.
std::string_view last_chars(std::string_view text, std::size_t count) {
    std::size_t at = text.size();
    for (std::size_t seen = 0; at > 0 && seen < count;) {
        --at;
        if (!continues(text[at])) ++seen;
    }
    return text.substr(at);
}

// `head` + "…" + the start and the end of `rest`, in `max_chars` characters at most where
// `head` leaves room.
std::string with_rest(std::string head, std::string_view rest, std::size_t max_chars) {
    // The added one is the ellipsis. With a head of 20 characters and max_chars 30, used is 21 and
    // room is 9: 4 characters from the front and 5 from the end, 30 in all. With no room left, the
    // result is the head and the ellipsis.
    const std::size_t used = chars_in(head) + 1;
    const std::size_t room = max_chars > used ? max_chars - used : 0;
    const std::size_t front = room / 2;
    std::string out = std::move(head);
    out += first_chars(rest, front);
    out += ellipsis;
    out += last_chars(rest, room - front);
    return out;
}

// The box grows by the clearance on each side, with the far edges excluded: x = 0 and width = 200
// match a pointer from -8 to 207. No pointer is near nothing.
bool near(const std::optional<HintPointer>& pointer, const HintBox& box) {
    return pointer && pointer->x >= box.x - link_hint_clearance &&
           pointer->x < box.x + box.width + link_hint_clearance &&
           pointer->y >= box.y - link_hint_clearance &&
           pointer->y < box.y + box.height + link_hint_clearance;
}

} // namespace

std::string elide_address(std::string_view address, std::size_t max_chars) {
    if (chars_in(address) <= max_chars) return std::string(address);
    const std::size_t scheme_end = address.find("://");
    const bool hierarchical =
        scheme_end != std::string_view::npos &&
        address.substr(0, scheme_end).find_first_of("/?#") == std::string_view::npos;
    if (!hierarchical) {
        // An address with no host (mailto:, data:, javascript:): its scheme and then its start.
        const std::size_t colon = address.find(':');
        const std::size_t keep = colon == std::string_view::npos ? 0 : colon + 1;
        return with_rest(std::string(address.substr(0, keep)), address.substr(keep), max_chars);
    }
    const std::size_t authority_start = scheme_end + 3;
    // With no delimiter, find_first_of gives npos, the largest value, and min turns it into the
    // end of the address.
    const std::size_t authority_end =
        std::min(address.find_first_of("/?#", authority_start), address.size());
    std::string_view authority = address.substr(authority_start, authority_end - authority_start);
    // The host follows the last @ of the authority, so "a@b@c" yields the host c.
    const std::size_t at = authority.rfind('@');
    std::string head(address.substr(0, authority_start));
    if (at != std::string_view::npos) head += std::string(ellipsis) + "@";
    head += authority.substr(at == std::string_view::npos ? 0 : at + 1);
    std::string_view rest = address.substr(authority_end);
    // Dropping the user name may already have made the address fit.
    if (rest.empty() || chars_in(head) + chars_in(rest) <= max_chars)
        return head + std::string(rest);
    return with_rest(std::move(head), rest, max_chars);
}

std::size_t link_hint_chars(int page_width, int char_width) {
    // Also keeps the division below from dividing by zero.
    if (page_width <= 0 || char_width <= 0) return link_hint_min_chars;
    // A page 1000 wide with characters 8 wide gives 62; one 300 wide gives 18, raised to 24.
    return std::max(link_hint_min_chars, std::size_t(page_width / 2 / char_width));
}

HintSide link_hint_side(std::optional<HintPointer> pointer, const HintBox& left,
                        const HintBox& right) {
    return near(pointer, left) && !near(pointer, right) ? HintSide::right : HintSide::left;
}

} // namespace weft::chrome
