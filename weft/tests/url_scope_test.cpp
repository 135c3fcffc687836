/*
 * Checks which URLs a page may hand to the system opener. `glob_match` compares a text with one
 * pattern, `UrlScope::permits` combines the allow and deny patterns, and `Opener` supplies the
 * default scope that the last test pins down. The tests go in that order, so a failure in the
 * first explains failures in the later ones.
 */
#include "weft/services/opener.hpp"
#include "weft/url_scope.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(GlobMatch, WildcardsEscapesAndLiterals) {
    // A match must cover the whole text: "abc" does not match "abcd". "*" may stand for nothing
    // and a backslash makes the next wildcard literal, doubled here because of C++ string escapes.
    const GlobCase cases[] = {
        {"https://*", "https://example.com/a/b?c=1#d", true}, // "*" crosses "/"
        {"https://*", "https://", true},
        {"https://*", "http://example.com/", false},
        {"https://*", "HTTPS://example.com/", false}, // case-sensitive
        {"https://*", " https://example.com/", false},
        {"mailto:*", "mailto:shop@example.com", true},
        {"tel:*", "tel:+86-10-1234", true},
        {"*.example.com", "a.b.example.com", true},
        {"*.example.com", "example.com", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"a*b*c", "abc", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a?c", "a中c", true}, // "?" is one character, not one byte
        {"a??c", "a中c", false},
        {"a\\*b", "a*b", true},
        {"a\\*b", "aXb", false},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        {"abc**", "abc", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches)
            << '"' << c.pattern << "\" against \"" << c.text << '"';
}

TEST(UrlScope, NeedsAnAllowMatchAndNoDenyMatch) {
    UrlScope scope{.allow = {"https://*"}, .deny = {"https://blocked.example/*"}};
    EXPECT_TRUE(scope.permits("https://shop.example/orders"));
    // This URL matches the allow pattern too, so the refusal shows that deny wins.
    EXPECT_FALSE(scope.permits("https://blocked.example/x"));
    EXPECT_FALSE(scope.permits("http://shop.example/orders"));
    // An empty scope permits nothing.
    EXPECT_FALSE(UrlScope{}.permits("https://shop.example/"));
}

TEST(UrlScope, TheOpenersDefaultScopeAllowsWebMailAndPhoneLinksOnly) {
    Opener opener;
    EXPECT_EQ(opener.scope().allow,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(opener.scope().deny.empty());
    for (auto url : {"https://example.com/", "http://127.0.0.1:8080/x", "mailto:a@example.com",
                     "tel:+4930123"})
        EXPECT_TRUE(opener.scope().permits(url)) << url;
    // "https:example.com" has an allowed scheme but is refused, because the pattern asks for "//"
    // after the colon.
    for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
                     "data:text/html,x", "weft://localhost/", "https:example.com", ""})
        EXPECT_FALSE(opener.scope().permits(url)) << url;
}

} // namespace
} // namespace weft
