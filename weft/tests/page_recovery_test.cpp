/*
 * Exercises the rules that decide what a page may do by itself: which origin an address belongs
 * to, whether a crashed page is reloaded, how long to wait between retries, and which popups and
 * downloads count as the user's. Time is passed in as offsets from a fixed start, so the tests
 * neither sleep nor read a clock. Most download cases are tables of GestureStep that run_steps()
 * feeds to a new DownloadGestures, where earlier steps decide the answer to later ones. Order
 * therefore matters: a gesture comes first, then a frame's report of it, then the navigation, then
 * the download.
 */
#include "core/chrome/child_windows.hpp"
#include "core/chrome/download_gestures.hpp"
#include "core/chrome/recovery.hpp"
#include "core/pages/origin.hpp"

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
        // The assertion has to stop the test here, because the next line dereferences the result.
        ASSERT_TRUE(origin) << c.address;
        EXPECT_EQ(*origin, c.origin) << c.address;
    }
}

// Each address fails for its own reason: no host at all, a port above 65535, letters after the
// port digits, an IPv6 bracket left open or followed by text, a scheme that starts with a digit,
// or a blob whose inner address has no origin itself.
TEST(OriginOf, IsNoneForOpaqueAndMalformedAddresses) {
    for (const char* address :
         {"about:blank", "data:text/html,<p>x", "javascript:alert(1)", "mailto:a@b.example", "",
          "no-scheme", "https://", "https://host:99999/", "https://host:12ab/", "http://[::1/",
          "http://[::1]x/", "1http://host/", "blob:about:blank"})
        EXPECT_FALSE(origin_of(address)) << address;
}

// Port 443 is the default for https and disappears from the text even when the address spelled it
// out, so both spellings give one string. Port 52480 is not the default for http and must stay.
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
    // The home host is only a prefix of this one. Comparing the start of the address instead of
    // the parsed host would accept it.
    EXPECT_FALSE(is_same_origin("https://admin.example.evil.example/", home));
    // The home address appears only in the query, which has no part in the origin.
    EXPECT_FALSE(is_same_origin("https://evil.example/?https://admin.example/", home));
    // An address without an origin matches no home, rather than counting as an error.
    EXPECT_FALSE(is_same_origin("about:blank", home));
}

// The guard compares each crash with the one before it, whichever action that one led to. Times
// are an hour past the clock's zero, so the first crash is far from any zero-initialised time.
TEST(CrashLoopGuard, ReloadsUnlessTheLastCrashWasWithinTheWindow) {
    CrashLoopGuard guard(60s);
    Clock::time_point t0{};
    EXPECT_EQ(guard.on_crash(t0 + 1h), CrashLoopGuard::Action::reload);
    EXPECT_EQ(guard.on_crash(t0 + 1h + 59s), CrashLoopGuard::Action::show_error);
    // Each crash starts a new window: one more after 59 s still shows the error.
    EXPECT_EQ(guard.on_crash(t0 + 1h + 118s), CrashLoopGuard::Action::show_error);
    // 178 s is exactly 60 s after the crash at 118 s. A gap equal to the window is already outside
    // it, so the page is reloaded again.
    EXPECT_EQ(guard.on_crash(t0 + 1h + 178s), CrashLoopGuard::Action::reload);
}

// Each call to next() returns the current wait and doubles the one to follow. After 32 s the
// doubled value would be 64 s, which is cut to the 60 s limit and stays there for later calls.
TEST(RetryBackoff, DoublesUpToTheLongestWaitAndStartsOverOnReset) {
    RetryBackoff backoff(2s, 60s);
    std::vector<Clock::duration> waits;
    for (int i = 0; i < 8; ++i)
        waits.push_back(backoff.next());
    EXPECT_EQ(waits, (std::vector<Clock::duration>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    backoff.reset();
    // After reset() the sequence begins at the first wait of 2 s, not at half of the last one.
    EXPECT_EQ(backoff.next(), 2s);
}

// A popup needs both a gesture and a free place among the three allowed in any 10 s.
TEST(PopupLimit, OpensOnlyAfterAGestureAndBoundsBursts) {
    PopupLimit limit(3, 10s);
    Clock::time_point t0{};
    // Refused for want of a gesture, and it takes no place: three more popups are still allowed
    // below.
    EXPECT_FALSE(limit.allow(false, t0));
    EXPECT_TRUE(limit.allow(true, t0));
    EXPECT_TRUE(limit.allow(true, t0 + 1s));
    EXPECT_TRUE(limit.allow(true, t0 + 2s));
    EXPECT_FALSE(limit.allow(true, t0 + 3s));
    EXPECT_FALSE(limit.allow(true, t0 + 9s));
    // The popup opened at 0 s is now exactly 10 s old and no longer counts, which leaves those
    // from 1 s and 2 s. The refusals at 3 s and 9 s must not have been counted, or the limit would
    // still be full.
    EXPECT_TRUE(limit.allow(true, t0 + 10s));
}

// One step of a page's life as the download gestures see it: a click or key gesture, a frame's
// report crediting a click or key to its origin (`uri`), a navigation (with the engine's
// user-gesture mark) or a download, at a time after the start, and for a download the kind it
// must be given and, where given, the origin it is credited to ("" for none).
struct GestureStep {
    enum Op { gesture, key, credit_click, credit_key, navigation, user_navigation, download } op;
    const char* uri;
    Clock::duration at;
    // Read for download steps only. One that leaves it out expects unprompted.
    DownloadGestures::Kind expected = DownloadGestures::Kind::unprompted;
    // A null pointer skips the check of the credited origin, while "" demands that there is none.
    const char* origin = nullptr;
};

// Plays the steps in order against a new DownloadGestures with a 10 s window and one download for
// each gesture, so no state passes from one table to the next. The name and the zero-based step
// index identify a failing row.
void run_steps(const char* name, std::initializer_list<GestureStep> steps) {
    using Kind = DownloadGestures::Kind;
    DownloadGestures gestures(10s, 1);
    Clock::time_point t0{};
    int index = 0;
    for (const auto& step : steps) {
        switch (step.op) {
        case GestureStep::gesture:
            gestures.gesture(t0 + step.at);
            break;
        case GestureStep::key:
            gestures.gesture(t0 + step.at, Gesture::key);
            break;
        case GestureStep::credit_click:
        case GestureStep::credit_key:
            gestures.credit(step.op == GestureStep::credit_click ? Gesture::click : Gesture::key,
                            step.uri, t0 + step.at);
            break;
        case GestureStep::navigation:
        case GestureStep::user_navigation:
            gestures.navigation(step.uri, step.op == GestureStep::user_navigation, t0 + step.at);
            break;
        case GestureStep::download: {
            // Called once for each step and its result kept, because the call itself uses up the
            // gesture's allowance. A second call for the same address could give another answer.
            Kind kind = gestures.download(step.uri, t0 + step.at);
            // The casts to int give GoogleTest plain numbers to print on a failure.
            EXPECT_EQ(int(kind), int(step.expected)) << name << ", step " << index;
            if (step.origin)
                EXPECT_EQ(gestures.credited_origin(), step.origin) << name << ", step " << index;
            break;
        }
        }
        ++index;
    }
}

// A download is the gesture's own when a marked navigation to its address came within the
// gesture's window and the allowance is not yet used. Once it is used, later downloads are further
// ones of the same group. Without such a link to a gesture they are unprompted.
TEST(DownloadGestures, OneGestureLetsThroughOneDownloadAndTheRestAreAGroup) {
    using K = DownloadGestures::Kind;
    using S = GestureStep;
    run_steps("a click on an export link", {{S::gesture, "", 0s},
                                            {S::user_navigation, "/export", 100ms},
                                            {S::download, "/export", 2s, K::gesture}});
    // The first download to start takes the allowance, whatever the order of the navigations: n=2
    // gets it here, and n=1 becomes a further one although it was navigated to first.
    run_steps("a click that adds three frames", {{S::gesture, "", 0s},
                                                 {S::user_navigation, "/dl?n=1", 10ms},
                                                 {S::user_navigation, "/dl?n=2", 10ms},
                                                 {S::user_navigation, "/dl?n=3", 10ms},
                                                 {S::download, "/dl?n=2", 1s, K::gesture},
                                                 {S::download, "/dl?n=1", 1s, K::further},
                                                 {S::download, "/dl?n=3", 1s, K::further}});
    // The second download has no navigation at all and is judged the same as the first.
    run_steps("downloads with no gesture", {{S::navigation, "/a", 0s},
                                            {S::download, "/a", 1s, K::unprompted},
                                            {S::download, "/b", 2s, K::unprompted}});
    // The gesture is only 1 s old, so time is not the reason here. Without the engine's mark the
    // navigation is not tied to the gesture.
    run_steps(
        "a navigation the engine does not mark as the user's",
        {{S::gesture, "", 0s}, {S::navigation, "/a", 1s}, {S::download, "/a", 2s, K::unprompted}});
    // The mark alone is not enough either: a gesture must have been seen as well.
    run_steps("a marked navigation with no gesture seen",
              {{S::user_navigation, "/a", 0s}, {S::download, "/a", 1s, K::unprompted}});
    // Neither /b nor /c has a navigation, yet both join the group of the gesture that let /a
    // through. The group does not end with the 10 s window: /c comes five minutes later and is
    // still a further one.
    run_steps("a download by script after the gesture's one",
              {{S::gesture, "", 0s},
               {S::user_navigation, "/a", 0s},
               {S::download, "/a", 1s, K::gesture},
               {S::download, "/b", 5s, K::further},
               {S::download, "/c", 5min, K::further}});
    // The gesture at 3 s closes the old group, so /c, which has no navigation, is unprompted
    // instead of further. It also leaves the new gesture's allowance untouched, which is why /d
    // still gets through.
    run_steps("the next gesture starts over", {{S::gesture, "", 0s},
                                               {S::user_navigation, "/a", 0s},
                                               {S::download, "/a", 1s, K::gesture},
                                               {S::download, "/b", 2s, K::further},
                                               {S::gesture, "", 3s},
                                               {S::download, "/c", 4s, K::unprompted},
                                               {S::user_navigation, "/d", 5s},
                                               {S::download, "/d", 6s, K::gesture}});
    // Each navigation belongs to the gesture that was latest when it happened, so /b uses the
    // second gesture and /a the first. The repeated /a finds both used up.
    run_steps("two gestures, two downloads, in any order", {{S::gesture, "", 0s},
                                                            {S::user_navigation, "/a", 0s},
                                                            {S::gesture, "", 1s},
                                                            {S::user_navigation, "/b", 1s},
                                                            {S::download, "/b", 2s, K::gesture},
                                                            {S::download, "/a", 3s, K::gesture},
                                                            {S::download, "/a", 3s, K::further}});
    // Two navigations to one address do not add up to two downloads, since the allowance is held
    // by the gesture and not by the navigation.
    run_steps("the same address twice from one click", {{S::gesture, "", 0s},
                                                        {S::user_navigation, "/a", 0s},
                                                        {S::user_navigation, "/a", 0s},
                                                        {S::download, "/a", 1s, K::gesture},
                                                        {S::download, "/a", 1s, K::further}});
}

// Key presses less than a window apart continue one gesture, so they bring no new allowance. In
// the first table the longest gap is 8.6 s, from 400 ms to 9 s, and the download after it is still
// a further one.
TEST(DownloadGestures, TypingIsOneGestureAndLetsThroughOneDownload) {
    using K = DownloadGestures::Kind;
    using S = GestureStep;
    // A page whose keydown starts a download: eight typed letters, one file, then the group.
    run_steps("eight letters", {{S::key, "", 0s},
                                {S::user_navigation, "/k1", 0s},
                                {S::download, "/k1", 100ms, K::gesture},
                                {S::key, "", 200ms},
                                {S::user_navigation, "/k2", 200ms},
                                {S::download, "/k2", 300ms, K::further},
                                {S::key, "", 400ms},
                                {S::user_navigation, "/k3", 400ms},
                                {S::download, "/k3", 500ms, K::further},
                                {S::key, "", 9s},
                                {S::user_navigation, "/k4", 9s},
                                {S::download, "/k4", 9500ms, K::further}});
    // The gap is exactly 10 s. As with the other limits, a gap equal to the window is outside it,
    // so the second key starts a new gesture with its own download.
    run_steps("typing ends with a pause of the whole window",
              {{S::key, "", 0s},
               {S::user_navigation, "/a", 0s},
               {S::download, "/a", 100ms, K::gesture},
               {S::key, "", 10s},
               {S::user_navigation, "/b", 10s},
               {S::download, "/b", 10100ms, K::gesture}});
    // The click ends the run of typing in both directions: it is a new gesture itself, and the key
    // at 2 s starts another one although it comes only 2 s after the first key.
    run_steps("a click after typing is a gesture of its own",
              {{S::key, "", 0s},
               {S::user_navigation, "/a", 0s},
               {S::download, "/a", 100ms, K::gesture},
               {S::gesture, "", 1s},
               {S::user_navigation, "/b", 1s},
               {S::download, "/b", 1100ms, K::gesture},
               {S::key, "", 2s},
               {S::user_navigation, "/c", 2s},
               {S::download, "/c", 2100ms, K::gesture}});
}

// InputGestures turns raw button and key events into gestures by remembering which keys are down.
// A press of a key that is already down is a repeat and gives none, and neither does a key passed
// as a modifier.
TEST(DownloadGestures, AutoRepeatAndModifiersAreNoGestures) {
    InputGestures input;
    EXPECT_EQ(input.button_press(), Gesture::click);
    EXPECT_EQ(input.key_press(38, false), Gesture::key);
    // Held: the key's repeats come with no release between them.
    for (int repeat = 0; repeat < 60; ++repeat)
        EXPECT_EQ(input.key_press(38, false), std::nullopt);
    EXPECT_EQ(input.key_press(39, false), Gesture::key); // another key meanwhile
    input.key_release(38);
    // Key 38 was released, so this is a new press even though key 39 is still down. Held keys are
    // tracked one by one.
    EXPECT_EQ(input.key_press(38, false), Gesture::key);
    EXPECT_EQ(input.key_press(50, true), std::nullopt); // Shift
    EXPECT_EQ(input.key_press(50, true), std::nullopt);
    // Releases that went to another window: the next press is the user's.
    input.focus_lost();
    // Key 38 has had no release since its last press. Unless losing the focus had cleared the held
    // keys, this press would be taken for a repeat and the user's gesture lost.
    EXPECT_EQ(input.key_press(38, false), Gesture::key);
}

// Reports from frames decide only which origin a gesture is credited to. Whether a download is the
// gesture's own or a further one is decided as in the tests above.
TEST(DownloadGestures, AGestureBelongsToTheFrameThatReceivedIt) {
    using K = DownloadGestures::Kind;
    using S = GestureStep;
    const char* frame = "https://ads.example";
    const char* top = "https://admin.example";
    // The credit covers the whole group: /2 and even /3, which has no navigation, are charged to
    // the frame's origin as well.
    run_steps("a click in a frame of another origin starts four downloads",
              {{S::gesture, "", 0s},
               {S::credit_click, frame, 5ms},
               {S::user_navigation, "/1", 10ms},
               {S::user_navigation, "/2", 10ms},
               {S::download, "/1", 1s, K::gesture, frame},
               {S::download, "/2", 1s, K::further, frame},
               {S::download, "/3", 1s, K::further, frame}});
    // Without a report the click still lets one download through, but its origin stays empty
    // instead of being guessed.
    run_steps("no frame reported the click", {{S::gesture, "", 0s},
                                              {S::user_navigation, "/1", 10ms},
                                              {S::download, "/1", 1s, K::gesture, ""},
                                              {S::download, "/2", 1s, K::further, ""}});
    // The key's report passes over the click at 0 s, and from then on that click can no longer be
    // credited. The click report therefore goes to the one at 20 ms, the gesture /b belongs to.
    // Had it gone to the first click instead, /b would have no origin.
    run_steps("reports credit gestures in order, each of its kind",
              {{S::gesture, "", 0s},
               {S::key, "", 10ms},
               {S::gesture, "", 20ms},
               {S::credit_key, top, 30ms},     // the key: the first click went to no frame
               {S::credit_click, frame, 40ms}, // the second click
               {S::user_navigation, "/b", 50ms},
               {S::download, "/b", 1s, K::gesture, frame},
               {S::download, "/c", 1s, K::further, frame}});
    // The report comes 3 s after the click and is ignored, although the navigation at the same
    // moment is still within the 10 s window. Reports have a shorter limit than navigations.
    run_steps("a late report credits nothing", {{S::gesture, "", 0s},
                                                {S::credit_click, frame, 3s},
                                                {S::user_navigation, "/1", 3s},
                                                {S::download, "/1", 4s, K::gesture, ""}});
    // A report is not kept for a gesture that comes later.
    run_steps("a report with no gesture credits nothing",
              {{S::credit_click, frame, 0s},
               {S::gesture, "", 1s},
               {S::user_navigation, "/1", 1s},
               {S::download, "/1", 2s, K::gesture, ""}});
    // Both keys are one gesture, so the second report replaces the origin given by the first.
    run_steps("typing goes to the frame of the latest key",
              {{S::key, "", 0s},
               {S::credit_key, top, 5ms},
               {S::key, "", 100ms},
               {S::credit_key, frame, 105ms},
               {S::user_navigation, "/1", 110ms},
               {S::download, "/1", 1s, K::gesture, frame}});
}

// Two limits apply one after the other: from the gesture to the navigation, and from the
// navigation to the download.
TEST(DownloadGestures, TheWindowOfAGestureIsBoundedInTime) {
    using K = DownloadGestures::Kind;
    using S = GestureStep;
    // A navigation exactly 10 s after the gesture is already too late.
    run_steps("a navigation long after the gesture", {{S::gesture, "", 0s},
                                                      {S::user_navigation, "/a", 10s},
                                                      {S::download, "/a", 11s, K::unprompted}});
    // The download is 19998 ms after the gesture but 9999 ms after its navigation, and the second
    // limit counts from the navigation.
    run_steps("a navigation just within the window", {{S::gesture, "", 0s},
                                                      {S::user_navigation, "/a", 9999ms},
                                                      {S::download, "/a", 19998ms, K::gesture}});
    // The navigation was in time, but the download follows it by exactly 10 s. It is unprompted
    // rather than further because the gesture has let nothing through yet.
    run_steps("a download long after its navigation", {{S::gesture, "", 0s},
                                                       {S::user_navigation, "/a", 1s},
                                                       {S::download, "/a", 11s, K::unprompted}});
}

TEST(DownloadGestures, AFloodOfNavigationsStillLetsOnlyOneDownloadThrough) {
    using Kind = DownloadGestures::Kind;
    DownloadGestures gestures(10s, 1);
    Clock::time_point t0{};
    gestures.gesture(t0);
    // Three times the number kept, so that the earliest navigations are certain to have been
    // dropped.
    const int frames = int(DownloadGestures::max_navigations) * 3;
    for (int i = 0; i < frames; ++i)
        gestures.navigation("/dl?n=" + std::to_string(i), true, t0 + 10ms);
    // The first download to start may be one whose navigation was forgotten for room.
    int through = 0;
    // Asks for the addresses in the order they were navigated to, so the dropped ones come first.
    for (int i = 0; i < frames; ++i)
        if (gestures.download("/dl?n=" + std::to_string(i), t0 + 1s) == Kind::gesture) ++through;
    EXPECT_EQ(through, 1);
    EXPECT_EQ(gestures.download("/dl?n=0", t0 + 1s), Kind::further);
    // A download whose navigation was forgotten for room counts against its gesture.
    DownloadGestures flooded(10s, 1);
    flooded.gesture(t0);
    for (int i = 0; i < frames; ++i)
        flooded.navigation("/dl?n=" + std::to_string(i), true, t0);
    EXPECT_EQ(flooded.download("/dl?n=0", t0 + 1s), Kind::gesture);
    // This navigation is the newest and still remembered, but the allowance went to /dl?n=0. If
    // the dropped navigation had not been charged to the gesture, this would be a second download
    // from one click.
    EXPECT_EQ(flooded.download("/dl?n=" + std::to_string(frames - 1), t0 + 1s), Kind::further);
    // After the window, and the next gesture, a download with no navigation is the page's own.
    flooded.gesture(t0 + 20s);
    EXPECT_EQ(flooded.download("/x", t0 + 21s), Kind::unprompted);
    // Both clicks are counted, the first one too although its window has passed.
    EXPECT_EQ(flooded.gestures(), 2u);
}

// The second constructor argument is the allowance of each gesture. With 2, the third of three
// navigations from one click is the first to be a further one.
TEST(DownloadGestures, AGestureMayLetThroughMoreWhenAskedTo) {
    using Kind = DownloadGestures::Kind;
    DownloadGestures gestures(5s, 2);
    Clock::time_point t0{};
    gestures.gesture(t0);
    for (const char* uri : {"/a", "/b", "/c"})
        gestures.navigation(uri, true, t0);
    EXPECT_EQ(gestures.download("/a", t0 + 1s), Kind::gesture);
    EXPECT_EQ(gestures.download("/b", t0 + 1s), Kind::gesture);
    EXPECT_EQ(gestures.download("/c", t0 + 1s), Kind::further);
}

} // namespace
} // namespace weft
