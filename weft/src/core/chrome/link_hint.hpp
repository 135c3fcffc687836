#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace weft::chrome {

// The hint at the bottom of a window that says where a link leads: the link under the pointer,
// or else the link that has the keyboard focus.

// `address` in at most `max_chars` characters (code points of UTF-8 text), elided in the middle
// with "…" so that its scheme and host stay whole: "https://shop.example/orders…token=1". A user
// name and password before the host ("https://a@b/"), which can pose as a host, are the first
// to go. The host is kept even when it alone is longer than `max_chars`.
std::string elide_address(std::string_view address, std::size_t max_chars);

// The fewest characters the hint is given, however narrow the window.
inline constexpr std::size_t link_hint_min_chars = 24;

// How many characters the hint may show over a page `page_width` pixels wide, whose characters
// are about `char_width` pixels wide: half the page's width, at least link_hint_min_chars.
std::size_t link_hint_chars(int page_width, int char_width);

// A rectangle in the page's coordinates, in logical pixels.
struct HintBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pointer's place in the page's coordinates.
struct HintPointer {
    int x = 0;
    int y = 0;
};

enum class HintSide { left, right };

// How close the pointer may come to the hint's place before the hint moves away, in pixels.
inline constexpr int link_hint_clearance = 8;

// Where the hint goes: at the bottom left (`left` is the place it takes there), unless the
// pointer is on or near that place; then at the bottom right (`right`), unless the pointer is
// near that too, in a page too narrow for both.
HintSide link_hint_side(std::optional<HintPointer> pointer, const HintBox& left,
                        const HintBox& right);

// What the hint shows, from what the page reports.
class LinkHint {
  public:
    // The link under the pointer changed: its address, or "" for none.
    void hovered(std::string address) { hovered_ = std::move(address); }
    // The link with the keyboard focus changed: its address, or "" for none.
    void focused(std::string address) { focused_ = std::move(address); }
    // The pointer left the page: nothing is under it.
    void pointer_left() { hovered_.clear(); }
    // The page was replaced, or its process ended: no link of it is shown any more.
    void page_changed() {
        hovered_.clear();
        focused_.clear();
    }
    // The address to show, or "" when the hint hides.
    const std::string& address() const { return hovered_.empty() ? focused_ : hovered_; }

  private:
    std::string hovered_;
    std::string focused_;
};

} // namespace weft::chrome
