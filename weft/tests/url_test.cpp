/*
 * Checks that `parse_url` splits an absolute URL into its parts, that `text()` joins them again in
 * normalised form, and that malformed input yields an error.
 */
#include "weft/url.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

TEST(ParseUrl, SplitsAbsoluteUrls) {
    auto url = parse_url("HTTPS://Admin.Tevlora.example:8443/shop/orders?id=7#top");
    ASSERT_TRUE(url) << url.error().message;
    // Scheme and host come back in lower case, and `text()` uses those forms, so it need not equal
    // the input.
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "admin.tevlora.example");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/shop/orders");
    EXPECT_EQ(url->query, "id=7");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->text(), "https://admin.tevlora.example:8443/shop/orders?id=7#top");
}

TEST(ParseUrl, GivesAnEmptyPathTheRoot) {
    auto url = parse_url("http://127.0.0.1:1420");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, "/");
    EXPECT_EQ(url->text(), "http://127.0.0.1:1420/");
}

TEST(ParseUrl, AcceptsMailtoAndTel) {
    EXPECT_EQ(parse_url("mailto:shop@tevlora.example")->text(), "mailto:shop@tevlora.example");
    EXPECT_EQ(parse_url("tel:+420123456789")->text(), "tel:+420123456789");
}

TEST(ParseUrl, RejectsMalformedText) {
    // Among these, 99999 exceeds the largest port, 65535, and "https:host/path" lacks the "//"
    // that mailto and tel do without.
    for (const char* text :
         {"", "admin.tevlora.example", "https://", "https:///path", "https://host:99999/",
          "https://host:port/", "https://a b/", "https://user@host/", "1http://host/",
          "https:host/path", "https://host/\n"}) {
        EXPECT_FALSE(parse_url(text)) << '"' << text << '"';
    }
}

} // namespace
} // namespace weft
