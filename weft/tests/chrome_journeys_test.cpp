// The chrome's journeys as a user goes through them, driven by the core against the fake
// backend's presenters: closing a window, groups of downloads, site permissions, and keeping a
// page on the screen.
#include "core/chrome/close_journey.hpp"
#include "core/chrome/download_groups.hpp"
#include "core/chrome/page_recovery.hpp"
#include "core/chrome/questions.hpp"
#include "core/chrome/window_journeys.hpp"
#include "weft/testing/fake_chrome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace weft {
namespace {

using namespace std::chrono_literals;
using testing::FakeChromePresenter;
using testing::FakeClosingWindow;
using testing::FakePageDownloads;
using testing::FakeRecoveringPage;
using testing::FakeWindowPresenters;
using Answer = QuestionAnswer;
using Kind = DownloadGestures::Kind;
using Shown = FakeRecoveringPage::Shown::Kind;

// ---- Closing a window ------------------------------------------------------------------------

struct Closing : ::testing::Test {
    // The presenter and the window come before the two objects built on them, because members are
    // destroyed in reverse order and a dying CloseJourney still takes its timer and its question
    // out of the presenter.
    FakeChromePresenter presenter;
    FakeClosingWindow window;
    chrome::CloseJourney journey{presenter, window};
    chrome::LeaveQuestion leave{presenter};
    std::vector<bool> settled; // what the engine was told of the page's question

    // The page's beforeunload handler asks, as the engine reports it.
    bool page_asks() {
        // The first callback carries the answer to the engine; the second runs when the user keeps
        // the page and tells the journey, which is what lets the next close request through
        // unasked.
        bool asked = leave.page_asks([this](bool leaving) { settled.push_back(leaving); },
                                     [this] { journey.page_kept(); });
        // The journey hears of the question only when one was really put up. A second request
        // while one is open returns false and must not be reported as a new question.
        if (asked) journey.page_asking();
        return asked;
    }
};

TEST_F(Closing, APageThatAgreesClosesTheWindowAtOnce) {
    // False means the window must stay open for now while the page is consulted; true means the
    // close may go ahead. The actual closing later comes through the window and is counted in
    // window.closed.
    EXPECT_FALSE(journey.close_requested());
    EXPECT_EQ(window.pages_asked, 1);
    EXPECT_EQ(window.closed, 0);
    journey.page_agreed();
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(presenter.open.empty());
    // The page's agreement must also remove the ten-second timer started by the request, or it
    // would still be pending after the window has closed.
    EXPECT_TRUE(presenter.timers.empty());
    // The window's close request comes round once more, and goes ahead.
    EXPECT_TRUE(journey.close_requested());
}

TEST_F(Closing, AWindowWithoutAPageClosesWithoutWaiting) {
    window.has_page = false;
    // The return value is false even here: the journey closes the window itself during the call,
    // so the caller must not read false as a refusal.
    EXPECT_FALSE(journey.close_requested());
    EXPECT_EQ(window.closed, 1);
    EXPECT_TRUE(presenter.timers.empty());
}

TEST_F(Closing, ASilentPageIsPassedOverAfterTenSeconds) {
    journey.close_requested();
    // 9999 ms and then 1 ms pin the limit to exactly 10,000 ms: nothing closes one step before it,
    // and the window closes on it.
    presenter.advance(9999ms);
    EXPECT_EQ(window.closed, 0);
    presenter.advance(1ms);
    EXPECT_EQ(window.closed, 1);
    // An answer that comes later changes nothing.
    journey.page_agreed();
    // The count stays at 1 rather than going to 2, so a late agreement cannot close the window
    // twice.
    EXPECT_EQ(window.closed, 1);
}

TEST_F(Closing, ThePagesQuestionStopsTheClockAndStayKeepsTheWindow) {
    journey.close_requested();
    ASSERT_TRUE(page_asks());
    ASSERT_EQ(presenter.open.size(), 1u);
    EXPECT_EQ(presenter.open[0].question, chrome::leave_page_question());
    // One question at a time: a second one stays on the page, unasked.
    EXPECT_FALSE(page_asks());
    // This first entry belongs to the second request, which is refused inside the call while the
    // first question still waits for the user.
    EXPECT_EQ(settled, std::vector<bool>{false});
    // Sixty seconds is well past the ten-second limit, so a clock that was still running would
    // have closed the window here.
    presenter.advance(60s);
    EXPECT_EQ(window.closed, 0);
    presenter.answer(0, Answer::refuse);
    // The second false is the user's own answer to the first question. Each request gets one
    // answer, though not in the order in which they were made.
    EXPECT_EQ(settled, (std::vector<bool>{false, false}));
    EXPECT_EQ(window.closed, 0);
    // Answered once: the next request goes ahead without asking the page again.
    EXPECT_TRUE(journey.close_requested());
    EXPECT_EQ(window.pages_asked, 1);
}

TEST_F(Closing, ANewDocumentMayAskAgain) {
    journey.close_requested();
    page_asks();
    presenter.answer(0, Answer::refuse);
    // A new document clears the memory that the user was already asked. The request therefore
    // returns false again, and pages_asked goes from 1 to 2.
    journey.page_replaced();
    EXPECT_FALSE(journey.close_requested());
    EXPECT_EQ(window.pages_asked, 2);
}

TEST_F(Closing, ASecondRequestWhileThePageAsksClosesAndLeavesThePage) {
    journey.close_requested();
    page_asks();
    // With a download running, the second request shows that it skips the downloads question as
    // well: it returns true at once and cancels the download without asking.
    window.running = 1;
    EXPECT_TRUE(journey.close_requested());
    EXPECT_EQ(window.pages_left, 1);
    EXPECT_EQ(window.downloads_cancelled, 1);
    // The window's own leave_page answers the question through the piece that holds it.
    leave.leave();
    // Leaving through code settles the open question with true and takes it off the screen, so the
    // engine is not left waiting for an answer.
    EXPECT_EQ(settled, std::vector<bool>{true});
    EXPECT_TRUE(presenter.open.empty());
}

TEST_F(Closing, RunningDownloadsMakeOneQuestionThatCountsThem) {
    // The count stays at 2 for all three rounds, since neither refusing nor dismissing the
    // question cancels anything.
    window.running = 2;
    journey.close_requested();
    journey.page_agreed();
    ASSERT_EQ(presenter.open.size(), 1u);
    EXPECT_EQ(presenter.open[0].question, chrome::close_downloads_question(2));
    EXPECT_TRUE(presenter.timers.empty());
    // Keeping them keeps the window; a dismissed question is no yes either.
    presenter.answer(0, Answer::refuse);
    EXPECT_EQ(window.closed, 0);
    // Unlike staying on the page, keeping the downloads buys no free pass: the request and the
    // page's agreement are gone through again before the question returns.
    journey.close_requested();
    journey.page_agreed();
    presenter.answer(0, Answer::dismissed);
    EXPECT_EQ(window.closed, 0);
    EXPECT_EQ(window.downloads_cancelled, 0);
    journey.close_requested();
    journey.page_agreed();
    presenter.answer(0, Answer::allow);
    // This counts the call to cancel, not the files: two downloads are running and the value is 1.
    EXPECT_EQ(window.downloads_cancelled, 1);
    EXPECT_EQ(window.closed, 1);
}

TEST_F(Closing, AJourneyThatEndsTakesItsQuestionAndClockAway) {
    // This local journey hides the fixture's one so that the test can choose when it is destroyed.
    // The fixture's journey stays idle and adds no timers or questions to the shared presenter.
    auto journey = std::make_unique<chrome::CloseJourney>(presenter, window);
    journey->close_requested();
    EXPECT_EQ(presenter.timers.size(), 1u);
    journey.reset();
    EXPECT_TRUE(presenter.timers.empty());
    // A running download is needed now so that the second journey gets past the page and is
    // destroyed while its downloads question is open.
    window.running = 1;
    journey = std::make_unique<chrome::CloseJourney>(presenter, window);
    journey->close_requested();
    journey->page_agreed();
    ASSERT_EQ(presenter.open.size(), 1u);
    journey.reset();
    EXPECT_TRUE(presenter.open.empty());
}

// ---- The journeys a window gets -----------------------------------------------------------

TEST(WindowJourneys, AWindowGetsTheJourneysItsChromeNamesAndThePagesQuestionReachesTheClose) {
    FakeWindowPresenters presenters;
    FakeChromePresenter& presenter = presenters.questions;
    FakeClosingWindow& window = presenters.window;

    // A child window has the other journeys but no close journey, so close() returns null and
    // callers must check it before use.
    chrome::WindowJourneys child(chrome::chrome_for_child(), presenters);
    EXPECT_FALSE(child.close());
    EXPECT_TRUE(child.leave() && child.recovery() && child.downloads() && child.permissions());

    chrome::WindowJourneys main(chrome::chrome_for_entry(WindowEntry{}), presenters);
    ASSERT_TRUE(main.close() && main.leave() && main.recovery() && main.downloads());
    main.close()->close_requested();
    std::vector<bool> settled;
    // WindowJourneys does here what the fixture's page_asks does by hand: it joins the page's
    // question to the close journey, so asking stops the clock and staying is remembered.
    ASSERT_TRUE(main.page_asks_to_leave([&](bool leave) { settled.push_back(leave); }));
    // The page is asking: its ten seconds no longer run.
    presenter.advance(60s);
    EXPECT_EQ(window.closed, 0);
    presenter.answer(0, Answer::refuse);
    EXPECT_EQ(settled, std::vector<bool>{false});
    // Kept: the next request goes ahead without asking the page again.
    EXPECT_TRUE(main.close()->close_requested());

    chrome::WindowChrome bare = chrome::chrome_for_child();
    // The four flags are cleared together. The child's chrome already lacks a close journey, so
    // nothing at all is left to create.
    bare.leave_question = bare.recovery = bare.downloads = bare.site_permissions = false;
    chrome::WindowJourneys none(bare, presenters);
    EXPECT_FALSE(none.close() || none.leave() || none.recovery() || none.downloads() ||
                 none.permissions());
    // With no leave question to show, the page is answered false at once and the call returns
    // false. That adds a second entry to settled, after the one from the main window.
    EXPECT_FALSE(none.page_asks_to_leave([&](bool leave) { settled.push_back(leave); }));
    EXPECT_EQ(settled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(presenter.open.empty());
}

// ---- Groups of downloads -------------------------------------------------------------------

struct Downloads : ::testing::Test {
    // The process id keeps test processes that run side by side from sharing a file. Tests within
    // one process reuse the same path, which is why the destructor removes it.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("weft-journeys-" + std::to_string(::getpid()));
    PermissionAnswers answers{file};
    FakeChromePresenter presenter;
    FakePageDownloads page;
    // The stored answers are reached through a callable that returns a pointer; other tests return
    // null from it for a window that keeps no answers.
    chrome::DownloadGroups groups{presenter, page, [this] { return &answers; }};

    // Removing a file that does not exist is no error, so tests that stored nothing end cleanly
    // too.
    ~Downloads() override { std::filesystem::remove(file); }

    const std::string a = "https://a.example";
    const std::string b = "https://b.example";
    using List = std::vector<PageDownloads::Download>;
};

TEST_F(Downloads, AGesturesDownloadStartsUnasked) {
    // The arguments are the download's id, its kind, the origin credited with it, the origin that
    // a single-file question names, and the file name.
    groups.decide(1, Kind::gesture, a, a, "x.pdf");
    EXPECT_EQ(page.started, List{1});
    EXPECT_TRUE(presenter.asked.empty());
}

TEST_F(Downloads, AnUnpromptedDownloadWaitsForTheUsersYesAndABurstMakesOneQuestion) {
    struct Case {
        Answer answer;
        // Files 2 and 3 are refused as they arrive, because the question for file 1 is open. File
        // 1 is settled last, so a refusal gives {2, 3, 1} and not {1, 2, 3}.
        List started, refused;
    } cases[] = {
        {Answer::allow, {1}, {2, 3}},
        {Answer::refuse, {}, {2, 3, 1}},
        {Answer::dismissed, {}, {2, 3, 1}},
    };
    for (const auto& c : cases) {
        // Fresh objects for each case hide the fixture's, so that started and refused lists do not
        // carry over from one answer to the next.
        FakeChromePresenter presenter;
        FakePageDownloads page;
        chrome::DownloadGroups groups(presenter, page, [] { return nullptr; });
        groups.decide(1, Kind::unprompted, "", a, "x.pdf");
        groups.decide(2, Kind::unprompted, "", a, "y.pdf");
        groups.decide(3, Kind::further, "", a, "z.pdf"); // no frame credited: on its own
        ASSERT_EQ(presenter.open.size(), 1u);
        EXPECT_EQ(presenter.open[0].question, chrome::download_question(a, "x.pdf"));
        presenter.answer(0, c.answer);
        EXPECT_EQ(page.started, c.started) << int(c.answer);
        EXPECT_EQ(page.refused, c.refused) << int(c.answer);
    }
}

TEST_F(Downloads, ADownloadThatEndsWhileAskedAboutTakesItsQuestionAway) {
    groups.decide(1, Kind::unprompted, "", a, "x.pdf");
    // An id that nobody is asking about returns false and leaves the open question alone.
    EXPECT_FALSE(groups.ended(2));
    EXPECT_TRUE(groups.ended(1));
    EXPECT_TRUE(presenter.open.empty());
    // The download is neither started nor refused: it has already ended, so there is nothing left
    // to decide for it.
    EXPECT_TRUE(page.started.empty());
    EXPECT_TRUE(page.refused.empty());
}

TEST_F(Downloads, AGroupIsOneQuestionThatCountsItsFilesAndIsRememberedForItsOrigin) {
    groups.decide(1, Kind::further, a, a, "1");
    groups.decide(2, Kind::further, a, a, "2");
    groups.decide(3, Kind::unprompted, "", b, "3"); // joins the open group
    groups.decide(4, Kind::further, b, b, "4");     // another origin's while it is open: no
    groups.decide(5, Kind::further, "null", b, "5");
    ASSERT_EQ(presenter.open.size(), 1u);
    // The asked list keeps the question as it was first put, with one file, while the open one is
    // updated in place. Files 1, 2 and 3 bring it to three without a second question.
    EXPECT_EQ(presenter.asked[0], chrome::multiple_downloads_question(a, 1));
    EXPECT_EQ(presenter.open[0].question, chrome::multiple_downloads_question(a, 3));
    EXPECT_TRUE(page.started.empty());
    EXPECT_EQ(page.refused, (List{4, 5}));
    presenter.answer(0, Answer::allow);
    // One yes starts the whole group in order of arrival, including file 3, which came from
    // another origin but joined while the question was open.
    EXPECT_EQ(page.started, (List{1, 2, 3}));
    EXPECT_EQ(answers.answer(a, SitePermission::multiple_downloads), true);
    // Remembered: the origin's later groups go through unasked, after any gesture.
    groups.gestures().gesture(Clock::now());
    groups.decide(6, Kind::further, a, a, "6");
    EXPECT_EQ(page.started.back(), 6u);
    EXPECT_EQ(presenter.asked.size(), 1u);
}

TEST_F(Downloads, ADismissedGroupRefusesItsRestUnrememberedAndTheNextGroupCountsAnew) {
    groups.decide(1, Kind::further, a, a, "1");
    groups.decide(2, Kind::further, a, a, "2");
    presenter.answer(0, Answer::dismissed);
    EXPECT_EQ(page.refused, (List{1, 2}));
    EXPECT_FALSE(answers.answer(a, SitePermission::multiple_downloads));
    // The rest of the group, until the next gesture, has its answer.
    groups.decide(3, Kind::further, a, a, "3");
    // File 3 is refused without a new question, because the dismissal stands for the group until a
    // gesture ends it, even though nothing was stored.
    EXPECT_EQ(page.refused.back(), 3u);
    EXPECT_EQ(presenter.asked.size(), 1u);
    // After a gesture, a new group asks again and counts its own files.
    groups.gestures().gesture(Clock::now());
    groups.decide(4, Kind::further, a, a, "4");
    ASSERT_EQ(presenter.open.size(), 1u);
    // The count is 1 and not 4: files from the group before the gesture do not carry over.
    EXPECT_EQ(presenter.open[0].question, chrome::multiple_downloads_question(a, 1));
    presenter.answer(0, Answer::refuse);
    // An explicit refusal is stored for the origin, whereas the dismissal above was not.
    EXPECT_EQ(answers.answer(a, SitePermission::multiple_downloads), false);
}

TEST_F(Downloads, APageThatGoesRefusesWhatWaitsAndTakesItsQuestionsAway) {
    auto groups = std::make_unique<chrome::DownloadGroups>(presenter, page, [] { return nullptr; });
    groups->decide(1, Kind::further, a, a, "1");
    groups->decide(2, Kind::further, a, a, "2");
    // The call returns false although file 2 was waiting, unlike the lone question in the test
    // above. File 2 still leaves the group, so only file 1 is refused when the groups are
    // destroyed.
    EXPECT_TRUE(groups->ended(2) == false);
    groups.reset();
    EXPECT_EQ(page.refused, List{1});
    EXPECT_TRUE(presenter.open.empty());
}

// ---- Site permissions ----------------------------------------------------------------------

using Permissions = Downloads; // the same site answers and origins

TEST_F(Permissions, AreAskedOnceAndTheAnswerKept) {
    chrome::PermissionQuestions questions(presenter, [this] { return &answers; });
    std::vector<bool> told;
    auto tell = [&](bool allow) { told.push_back(allow); };
    // Refused unasked: a kind never granted, an opaque or missing origin, a window that keeps no
    // answers at all.
    questions.request(std::nullopt, a, true, tell);
    questions.request(SitePermission::camera, "null", true, tell);
    questions.request(SitePermission::camera, "", true, tell);
    // Only the false flag turns this request down: the same camera request with true is put to the
    // user in the next test.
    questions.request(SitePermission::camera, a, false, tell);
    // One false for each of the four requests, all delivered during the calls. The parentheses
    // matter: they mean four copies, where braces would list the elements.
    EXPECT_EQ(told, std::vector<bool>(4, false));
    EXPECT_TRUE(presenter.asked.empty());
    told.clear();

    questions.request(SitePermission::geolocation, a, true, tell);
    ASSERT_EQ(presenter.open.size(), 1u);
    EXPECT_EQ(presenter.open[0].question,
              chrome::permission_question(a, SitePermission::geolocation));
    // One question at a time: another request meanwhile is refused unasked.
    questions.request(SitePermission::camera, b, true, tell);
    // This false answers the camera request from the other origin; the geolocation request is
    // still waiting and gets its true afterwards.
    EXPECT_EQ(told, std::vector<bool>{false});
    presenter.answer(0, Answer::allow);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_EQ(answers.answer(a, SitePermission::geolocation), true);
    // Kept: asked no more.
    questions.request(SitePermission::geolocation, a, true, tell);
    EXPECT_EQ(told.back(), true);
    EXPECT_EQ(presenter.asked.size(), 1u);
}

TEST_F(Permissions, AQuestionThatEndsUnansweredIsNoAndNotKept) {
    std::vector<bool> told;
    auto tell = [&](bool allow) { told.push_back(allow); };
    {
        // The inner scope destroys the questions while one is open. The told vector lives outside
        // it because the destructor still calls back with false.
        chrome::PermissionQuestions questions(presenter, [this] { return &answers; });
        questions.request(SitePermission::camera, a, true, tell);
        presenter.answer(0, Answer::dismissed);
        questions.request(SitePermission::camera, a, true, tell); // asked again
        EXPECT_EQ(presenter.open.size(), 1u);
    } // the window goes with the question open
    // The first false comes from the dismissal, the second from the destruction of the questions
    // object.
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
    EXPECT_TRUE(presenter.open.empty());
    EXPECT_FALSE(answers.answer(a, SitePermission::camera));
    // A private window asks every time and keeps nothing.
    chrome::PermissionQuestions private_window(presenter, [] { return nullptr; });
    private_window.request(SitePermission::camera, a, true, tell);
    presenter.answer(0, Answer::refuse);
    EXPECT_EQ(told.back(), false);
    EXPECT_FALSE(answers.answer(a, SitePermission::camera));
}

// ---- Keeping the page on the screen --------------------------------------------------------

struct Recovery : ::testing::Test {
    FakeChromePresenter presenter;
    FakeRecoveringPage page;
    chrome::PageRecovery recovery{presenter, page, "https://home.example/"};
    const std::string shop = "https://shop.example/cart";
};

TEST_F(Recovery, AFailedLoadShowsItsPageAndIsRetriedAfterABackOffThatDoubles) {
    ASSERT_TRUE(recovery.load_failed(shop, chrome::LoadFailure::not_found, "x"));
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0].kind, Shown::load_failed);
    EXPECT_EQ(page.pages[0].address, shop);
    // The expected reason is built with an empty detail although the failure was reported with
    // "x", so for this kind the engine's text does not reach the page.
    EXPECT_EQ(page.pages[0].reason,
              chrome::load_failure_reason(chrome::LoadFailure::not_found, ""));
    EXPECT_EQ(page.network_watches, 1);
    // A commit that follows a failure belongs to the error page and must not reset the back-off.
    // Only a further commit, with no failure in between, counts as a real page.
    recovery.committed(); // the error page itself
    // The wait doubles from 2 s up to 32 s; the next would be 64 s but is held at 60 s, and stays
    // there. The error page shows the same number of seconds.
    struct Step {
        std::chrono::milliseconds wait;
        int shown_retry;
    } steps[] = {{2s, 2}, {4s, 4}, {8s, 8}, {16s, 16}, {32s, 32}, {60s, 60}, {60s, 60}};
    for (const auto& step : steps) {
        EXPECT_EQ(page.pages.back().retry_in_seconds, step.shown_retry);
        presenter.advance(step.wait - 1ms);
        // The count is taken 1 ms before the retry is due. A retry that came too early would
        // already be in it, the last millisecond would add nothing, and the check for one more
        // load would fail.
        std::size_t loads = page.loads.size();
        presenter.advance(1ms);
        ASSERT_EQ(page.loads.size(), loads + 1);
        EXPECT_EQ(page.loads.back(), shop);
        // The new failure schedules the wait that the next step checks. Its kind differs from the
        // first one, and the back-off grows all the same.
        recovery.load_failed(shop, chrome::LoadFailure::timed_out, "x");
        recovery.committed();
    }
    // A page of its own starts the back-off over.
    recovery.committed();
    // The loop's last failure left a 60 s retry pending; a real page must cancel it, or the user
    // would be taken away from that page.
    EXPECT_TRUE(presenter.timers.empty());
    recovery.load_failed(shop, chrome::LoadFailure::refused, "x");
    EXPECT_EQ(page.pages.back().retry_in_seconds, 2);
}

TEST_F(Recovery, OnlyWebAddressesAndShownFailuresGetAnErrorPage) {
    // The address is a web address, so the kind of failure alone decides here. The next two calls
    // use a kind that can be shown, and there the address decides.
    EXPECT_FALSE(recovery.load_failed(shop, chrome::LoadFailure::not_shown, "cancelled"));
    EXPECT_FALSE(recovery.load_failed("weft://localhost/", chrome::LoadFailure::other, "x"));
    EXPECT_FALSE(recovery.load_failed("", chrome::LoadFailure::other, "x"));
    EXPECT_TRUE(page.pages.empty());
    EXPECT_TRUE(presenter.timers.empty());
}

TEST_F(Recovery, TheNetworkComingBackOrTheReloadKeyRetriesAtOnce) {
    recovery.network_changed(true); // nothing failed: nothing to do
    // With no failed load to retry, the request becomes an ordinary reload of the page and its
    // flag is passed on unchanged.
    recovery.reload_requested(true);
    EXPECT_EQ(page.reloads, std::vector<bool>{true});
    recovery.load_failed(shop, chrome::LoadFailure::no_network, "x");
    recovery.network_changed(false);
    EXPECT_TRUE(page.loads.empty());
    recovery.network_changed(true);
    EXPECT_EQ(page.loads, std::vector<std::string>{shop});
    // The immediate retry must also cancel the pending timer, or the same address would be loaded
    // a second time when the back-off ran out.
    EXPECT_TRUE(presenter.timers.empty());
    recovery.load_failed(shop, chrome::LoadFailure::no_network, "x");
    recovery.reload_requested(false);
    // After a failure the reload key loads the failed address again rather than reloading what is
    // on the screen, so loads grows to 2 and reloads stays at 1.
    EXPECT_EQ(page.loads.size(), 2u);
    EXPECT_EQ(page.reloads.size(), 1u);
}

TEST_F(Recovery, ACrashReloadsAndASecondWithinAMinuteShowsTheCrashPage) {
    page.shows = shop;
    recovery.process_ended(chrome::ProcessEnd::requested); // the program's own doing
    EXPECT_TRUE(page.loads.empty());
    recovery.process_ended(chrome::ProcessEnd::crashed);
    EXPECT_EQ(page.loads, std::vector<std::string>{shop});
    // No time passes on the fake clock between the two ends, so this one falls within the minute.
    // It counts as the second although its kind is different.
    recovery.process_ended(chrome::ProcessEnd::out_of_memory);
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0].kind, Shown::crash);
    EXPECT_EQ(page.pages[0].reason, chrome::crash_reason(chrome::ProcessEnd::out_of_memory));
    // No timer retries a crash; the reload key loads the page again.
    EXPECT_TRUE(presenter.timers.empty());
    // This commit is the crash page's own. It must not make recovery forget the address, which the
    // reload key needs next.
    recovery.committed();
    recovery.reload_requested(false);
    EXPECT_EQ(page.loads, (std::vector<std::string>{shop, shop}));
}

TEST_F(Recovery, ACrashWithNoAddressOfItsOwnLoadsHome) {
    // The fake page was given no address to show, so recovery falls back on the home address it
    // was constructed with.
    recovery.process_ended(chrome::ProcessEnd::crashed);
    EXPECT_EQ(page.loads, std::vector<std::string>{"https://home.example/"});
}

TEST_F(Recovery, AnUntrustedCertificateGetsItsPageAndStopsTheRetries) {
    // The timeout leaves a retry pending, so that there is something for the certificate failure
    // to cancel.
    recovery.load_failed(shop, chrome::LoadFailure::timed_out, "x");
    recovery.committed();
    recovery.certificate_failed(shop);
    EXPECT_EQ(page.pages.back().kind, Shown::certificate);
    EXPECT_TRUE(presenter.timers.empty());
    // 120 s is twice the longest back-off, so any retry that had survived would have loaded the
    // page by now.
    presenter.advance(120s);
    EXPECT_TRUE(page.loads.empty());
}

TEST_F(Recovery, NothingIsRetriedOnceTheWindowIsGone) {
    recovery.load_failed(shop, chrome::LoadFailure::timed_out, "x");
    // Stopping drops the pending retry and also makes recovery ignore later events: a returning
    // network or a crash would otherwise each load a page.
    recovery.stop();
    EXPECT_TRUE(presenter.timers.empty());
    recovery.network_changed(true);
    recovery.process_ended(chrome::ProcessEnd::crashed);
    EXPECT_TRUE(page.loads.empty());
}

} // namespace
} // namespace weft
