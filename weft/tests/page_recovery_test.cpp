#include "core/pages/origin.hpp"
#include "core/pages/recovery.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

using namespace std::chrono_literals;

TEST(OriginOf, TakesSchemeHostAndPortWithTheDefaultPortFilledIn) {
    struct Case {
        const char* address;
        Origin origin;
    } cases[] = {
        {"https://Admin.Example:443/shop?x#y", {"https", "admin.example", 443}},
        {"HTTP://127.0.0.1:52480/", {"http", "127.0.0.1", 52480}},
        {"http://127.0.0.1", {"http", "127.0.0.1", 80}},
        {"https://user:pw@evil.example@admin.example/", {"https", "admin.example", 443}},
        {"http://[::1]:8080/x", {"http", "[::1]", 8080}},
        {"https://[::1]", {"https", "[::1]", 443}},
        {"blob:https://admin.example/3f2a", {"https", "admin.example", 443}},
        {"weft://localhost/index.html", {"weft", "localhost", 0}},
    };
    for (const auto& c : cases) {
        auto origin = origin_of(c.address);
        ASSERT_TRUE(origin) << c.address;
        EXPECT_EQ(*origin, c.origin) << c.address;
    }
}

TEST(OriginOf, IsNoneForOpaqueAndMalformedAddresses) {
    for (const char* address :
         {"about:blank", "data:text/html,<p>x", "javascript:alert(1)", "mailto:a@b.example", "",
          "no-scheme", "https://", "https://host:99999/", "https://host:12ab/", "http://[::1/",
          "http://[::1]x/", "1http://host/", "blob:about:blank"})
        EXPECT_FALSE(origin_of(address)) << address;
}

TEST(Origin, TextLeavesOutTheDefaultPort) {
    EXPECT_EQ(origin_of("https://admin.example:443/a")->text(), "https://admin.example");
    EXPECT_EQ(origin_of("http://127.0.0.1:52480/a")->text(), "http://127.0.0.1:52480");
}

TEST(IsSameOrigin, ComparesSchemeHostAndPort) {
    Origin home{"https", "admin.example", 443};
    EXPECT_TRUE(is_same_origin("https://admin.example/orders", home));
    EXPECT_TRUE(is_same_origin("https://ADMIN.example:443/", home));
    EXPECT_FALSE(is_same_origin("http://admin.example/", home));
    EXPECT_FALSE(is_same_origin("https://admin.example:8443/", home));
    EXPECT_FALSE(is_same_origin("https://admin.example.evil.example/", home));
    EXPECT_FALSE(is_same_origin("https://evil.example/?https://admin.example/", home));
    EXPECT_FALSE(is_same_origin("about:blank", home));
}

TEST(CrashLoopGuard, ReloadsUnlessTheLastCrashWasWithinTheWindow) {
    CrashLoopGuard guard(60s);
    Clock::time_point t0{};
    EXPECT_EQ(guard.on_crash(t0 + 1h), CrashLoopGuard::Action::reload);
    EXPECT_EQ(guard.on_crash(t0 + 1h + 59s), CrashLoopGuard::Action::show_error);
    // Each crash starts a new window: one more after 59 s still shows the error.
    EXPECT_EQ(guard.on_crash(t0 + 1h + 118s), CrashLoopGuard::Action::show_error);
    EXPECT_EQ(guard.on_crash(t0 + 1h + 178s), CrashLoopGuard::Action::reload);
}

TEST(RetryBackoff, DoublesUpToTheLongestWaitAndStartsOverOnReset) {
    RetryBackoff backoff(2s, 60s);
    std::vector<Clock::duration> waits;
    for (int i = 0; i < 8; ++i)
        waits.push_back(backoff.next());
    EXPECT_EQ(waits, (std::vector<Clock::duration>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    backoff.reset();
    EXPECT_EQ(backoff.next(), 2s);
}

TEST(PopupLimit, OpensOnlyAfterAGestureAndBoundsBursts) {
    PopupLimit limit(3, 10s);
    Clock::time_point t0{};
    EXPECT_FALSE(limit.allow(false, t0));
    EXPECT_TRUE(limit.allow(true, t0));
    EXPECT_TRUE(limit.allow(true, t0 + 1s));
    EXPECT_TRUE(limit.allow(true, t0 + 2s));
    EXPECT_FALSE(limit.allow(true, t0 + 3s));
    EXPECT_FALSE(limit.allow(true, t0 + 9s));
    EXPECT_TRUE(limit.allow(true, t0 + 10s));
}

} // namespace
} // namespace weft
