#include "core/chrome/link_hint.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace weft::chrome {
namespace {

TEST(LinkHint, LongAddressesLoseTheirMiddleButKeepSchemeAndHost) {
    struct Case {
        const char* address;
        std::size_t max_chars;
        const char* shown;
    } cases[] = {
        {"", 10, ""},
        {"https://shop.example/", 40, "https://shop.example/"},
        // Exactly at the limit, and one over.
        {"https://a.example/abcdef", 24, "https://a.example/abcdef"},
        {"https://a.example/abcdefg", 24, "https://a.example/ab…efg"},
        {"https://shop.example.com/orders/2024/12/confirm?token=abcdef", 40,
         "https://shop.example.com/orders…n=abcdef"},
        // The query and fragment are the rest too.
        {"https://h.example?aaaaaaaaaaaaaaaaaaaaaaaa#zz", 24, "https://h.example?aa…#zz"},
        // A port and an IPv6 host are the host's.
        {"http://[::1]:8080/one/two/three/four/five", 24, "http://[::1]:8080/on…ive"},
        // The host stays whole even beyond the limit; only then nothing else is shown.
        {"https://a-very-long-host-name.example/path", 20,
         "https://a-very-long-host-name.example…"},
        {"https://a-very-long-host-name.example", 20, "https://a-very-long-host-name.example"},
        // A user name that poses as a host goes first, and alone where that is enough.
        {"https://shop.example.com@evil.example/x", 30, "https://…@evil.example/x"},
        {"https://shop.example.com:pw@evil.example/confirm/payment", 30,
         "https://…@evil.example/co…ment"},
        // Addresses with no host keep their scheme and their start.
        {"mailto:someone-with-a-long-name@shop.example", 20, "mailto:someon…xample"},
        {"javascript:void(0)", 40, "javascript:void(0)"},
        {"data:text/html,<p>aaaaaaaaaaaaaaaaaaaaaaaaaaaa</p>", 20, "data:text/ht…aaa</p>"},
        {"no-scheme-at-all-but-long", 10, "no-s…-long"},
        // A "://" after the path has begun is no authority.
        {"x:/a?b=https://c.example/dddddddddd", 16, "x:/a?b=h…ddddddd"},
        // Characters are never cut in two.
        {"https://商店.example/订单/二〇二四/十二月/确认付款", 24,
         "https://商店.example/订…认付款"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elide_address(c.address, c.max_chars), c.shown)
            << c.address << " in " << c.max_chars;
}

TEST(LinkHint, TakesHalfThePageWidthAndNeverTooLittle) {
    EXPECT_EQ(link_hint_chars(1280, 8), 80u);
    EXPECT_EQ(link_hint_chars(300, 8), link_hint_min_chars);
    EXPECT_EQ(link_hint_chars(0, 8), link_hint_min_chars);
    EXPECT_EQ(link_hint_chars(1280, 0), link_hint_min_chars);
}

TEST(LinkHint, MovesToTheRightWhenThePointerComesNearItsPlace) {
    const HintBox left{0, 760, 300, 24};
    const HintBox right{980, 760, 300, 24};
    struct Case {
        std::optional<HintPointer> pointer;
        HintBox right;
        HintSide side;
    } cases[] = {
        {std::nullopt, right, HintSide::left},
        {HintPointer{640, 400}, right, HintSide::left},
        {HintPointer{10, 770}, right, HintSide::right},
        {HintPointer{299, 783}, right, HintSide::right},
        // Near is within the clearance; beyond it is not.
        {HintPointer{300 + link_hint_clearance - 1, 770}, right, HintSide::right},
        {HintPointer{300 + link_hint_clearance, 770}, right, HintSide::left},
        {HintPointer{10, 760 - link_hint_clearance}, right, HintSide::right},
        {HintPointer{10, 760 - link_hint_clearance - 1}, right, HintSide::left},
        {HintPointer{1000, 770}, right, HintSide::left},
        // A page too narrow for both: the pointer is near either place, the hint stays.
        {HintPointer{150, 770}, HintBox{100, 760, 300, 24}, HintSide::left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_hint_side(c.pointer, left, c.right), c.side)
            << (c.pointer ? c.pointer->x : -1) << "," << (c.pointer ? c.pointer->y : -1);
}

TEST(LinkHint, ShowsTheHoveredLinkElseTheFocusedOne) {
    LinkHint hint;
    EXPECT_EQ(hint.address(), "");
    hint.focused("https://a.example/focused");
    EXPECT_EQ(hint.address(), "https://a.example/focused");
    hint.hovered("https://a.example/hovered");
    EXPECT_EQ(hint.address(), "https://a.example/hovered");
    hint.pointer_left();
    EXPECT_EQ(hint.address(), "https://a.example/focused");
    hint.hovered("https://a.example/hovered");
    hint.hovered("");
    EXPECT_EQ(hint.address(), "https://a.example/focused");
    hint.focused("");
    EXPECT_EQ(hint.address(), "");
    hint.hovered("https://a.example/hovered");
    hint.focused("https://a.example/focused");
    hint.page_changed();
    EXPECT_EQ(hint.address(), "");
}

} // namespace
} // namespace weft::chrome
