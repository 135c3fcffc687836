/*
 * Checks wildcard matching and the URL scopes that use such patterns. glob_match runs through a
 * table of pattern, text and expected answer; url_in_scope is then tried with a hand-made allow
 * and deny list and with the default scope of the opener service.
 */
#include "weft/catalogue.hpp"
#include "weft/glob.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(GlobMatch, WildcardsEscapesAndLiterals) {
    // The pattern has to cover the whole text, so abc fails against abcd. In a*b*c against
    // aXbYbZc, the c must close the text, so the stars also have to absorb the spare b. 中 takes
    // three bytes in UTF-8 but only one question mark.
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
    std::vector<ServiceScope> scopes{
        {.allow = {{.url = "https://*"}}, .deny = {{.url = "https://blocked.example/*"}}}};
    EXPECT_TRUE(url_in_scope(scopes, "https://shop.example/orders"));
    // This address matches the allow pattern as well; the deny match wins.
    EXPECT_FALSE(url_in_scope(scopes, "https://blocked.example/x"));
    EXPECT_FALSE(url_in_scope(scopes, "http://shop.example/orders"));
    // With no scope at all, nothing is allowed.
    EXPECT_FALSE(url_in_scope({}, "https://shop.example/"));
}

// Pages open links through the permission set's scope; the opener's default set brings this one.
TEST(UrlScope, TheOpenersDefaultScopeAllowsWebMailAndPhoneLinksOnly) {
    const ServiceScope& scope = find_service("opener")->default_scope;
    // Vectors compare by length and order too, so a pattern added to the default scope fails here.
    EXPECT_EQ(
        scope.allow,
        (std::vector<ScopeEntry>{
            {.url = "mailto:*"}, {.url = "tel:*"}, {.url = "http://*"}, {.url = "https://*"}}));
    EXPECT_TRUE(scope.deny.empty());
    for (auto url : {"https://example.com/", "http://127.0.0.1:8080/x", "mailto:a@example.com",
                     "tel:+4930123"})
        EXPECT_TRUE(url_in_scope({scope}, url)) << url;
    // https:example.com lacks the two slashes that the pattern spells out, and the empty address
    // matches none of the four.
    for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
                     "data:text/html,x", "weft://localhost/", "https:example.com", ""})
        EXPECT_FALSE(url_in_scope({scope}, url)) << url;
}

} // namespace
} // namespace weft
