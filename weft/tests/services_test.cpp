/*
 * Runs applications on a fake backend to check the services that show message dialogs and pass
 * links and paths to the desktop. Each test registers services on a builder, starts its work in
 * the setup callback and ends the run by calling exit on the app's handle, after which the exit
 * code comes back. The backend notes what it was asked to do in the harness's record, which the
 * tests read once the run is over. It also plays the user's part, by answering a dialog or asking
 * for a download to be opened.
 */
#include "weft/app.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"
#include "weft/testing/fake_backend.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace weft {
namespace {

using Harness = testing::FakeBackendHarness;

// Carries the answer and the handler's thread id back to the test through a promise, so neither
// field needs a lock.
struct Completion {
    bool confirmed = false;
    std::thread::id thread;
};

const MessageDialog upgrade{"Title", "Line one\nline two", MessageKind::warning, "Go on"};

// Covers four cases: asked from the main thread or a worker, and confirmed or dismissed. Each gets
// a fresh harness, so the dialog of interest is at index 0 of the record.
TEST(Dialogs, ShowsOnTheMainThreadAndCompletesOnceOnAThreadOfItsOwn) {
    for (bool from_main_thread : {true, false}) {
        for (bool confirmed : {true, false}) {
            SCOPED_TRACE(std::string(from_main_thread ? "main thread" : "worker") +
                         (confirmed ? ", confirmed" : ", dismissed"));
            Harness harness;
            auto dialogs = std::make_shared<Dialogs>();
            auto main_thread = std::this_thread::get_id();
            std::thread::id caller_thread;
            // Atomic because the handler adds to it on a different thread from the one that reads
            // it.
            std::atomic<int> calls = 0;
            std::promise<Completion> completion;
            // Declared outside the setup callback so that the thread object outlives it and can be
            // joined after the run.
            std::thread caller;

            auto code = harness.builder()
                            .service(dialogs)
                            .setup([&](App& app) -> Result<void> {
                                // The handle is copied because a worker may still be running this
                                // after setup has returned. The locals captured by reference
                                // outlive the run.
                                auto ask = [&, handle = app.handle()] {
                                    caller_thread = std::this_thread::get_id();
                                    dialogs->show(upgrade, [&, handle](bool answer) {
                                        ++calls;
                                        completion.set_value({answer, std::this_thread::get_id()});
                                        // Exit is requested only after the promise is set, so an
                                        // exit code of 7 shows that the handler ran and that its
                                        // answer is ready to be read.
                                        handle.exit(7);
                                    });
                                    // Posted after show, because the answer names dialog 0, which
                                    // must be on record by the time this runs.
                                    handle.run_on_main_thread(
                                        [&] { harness.backend->answer(0, confirmed); });
                                };
                                if (from_main_thread)
                                    ask();
                                else
                                    caller = std::thread(ask);
                                return {};
                            })
                            .run_until_exit(AppDefinition{});
            // Joined before any assertion: a failed ASSERT returns from the test, and destroying a
            // thread that is still joinable terminates the process. The join also makes the
            // worker's write to caller_thread visible here.
            if (caller.joinable()) caller.join();

            ASSERT_TRUE(code);
            EXPECT_EQ(*code, 7);
            auto done = completion.get_future().get();
            EXPECT_EQ(done.confirmed, confirmed);
            EXPECT_NE(done.thread, main_thread);
            // Adds to the check above only in the worker rounds, since otherwise both ids are the
            // main thread's.
            EXPECT_NE(done.thread, caller_thread);
            EXPECT_EQ(calls, 1);
            ASSERT_EQ(harness.record->dialogs.size(), 1u);
            const auto& shown = harness.record->dialogs[0];
            EXPECT_EQ(shown.title, "Title");
            EXPECT_EQ(shown.message, "Line one\nline two");
            EXPECT_EQ(shown.kind, MessageKind::warning);
            EXPECT_EQ(shown.button_label, "Go on");
            EXPECT_EQ(harness.record->dialog_threads[0], main_thread);
        }
    }
}

TEST(Dialogs, ShowReturnsBeforeTheDialogEndsAndDropsTheHandlerWhenTheAppEndsFirst) {
    Harness harness;
    auto dialogs = std::make_shared<Dialogs>();
    std::atomic<int> calls = 0;
    auto code = harness.builder()
                    .service(dialogs)
                    .setup([&](App& app) -> Result<void> {
                        // The empty braces leave the button label unset, which the record must
                        // show as no value rather than as some default text.
                        dialogs->show(MessageDialog{"Notice", "text", MessageKind::info, {}},
                                      [&](bool) { ++calls; });
                        // Nobody answers the dialog, so this request, made right after show
                        // returns, is what ends the run.
                        app.handle().exit(0);
                        return {};
                    })
                    .run_until_exit(AppDefinition{});
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    ASSERT_EQ(harness.record->dialogs.size(), 1u);
    EXPECT_FALSE(harness.record->dialogs[0].button_label);
    // Gives a handler wrongly started on another thread time to show up; checking the count at
    // once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
}

// Runs `body` with a running application that has an opener, then ends it.
template <class Body> void with_opener(Harness& harness, Body body) {
    auto opener = std::make_shared<Opener>();
    auto code = harness.builder()
                    .service(opener)
                    .setup([&](App& app) -> Result<void> {
                        // The body runs inside setup, before exit is requested. A failed ASSERT in
                        // it returns from the body alone, so the exit below is still reached and
                        // the run ends.
                        body(*opener);
                        app.handle().exit(0);
                        return {};
                    })
                    .run_until_exit(AppDefinition{});
    ASSERT_TRUE(code);
}

TEST(Opener, HandsOnlyAbsoluteUrlsWithoutSpacesToTheDesktop) {
    struct Case {
        std::string url;
        bool accepted;
    };
    // A scheme has to start with a letter, and may then hold digits, plus signs, hyphens and dots.
    // The last case passes its length, 20 characters of URL plus a NUL and an x, because a string
    // built without it would stop at the NUL and be an acceptable URL.
    const Case cases[] = {
        {"https://updates.example/pelvax.exe?v=0.2.0-beta.1+7", true},
        {"mailto:shop@example.com", true},
        {"x-custom+scheme.v2:thing", true},
        {"", false},
        {"example.com/path", false},
        {":https://example.com", false},
        {"-https://example.com", false},
        {"1http://example.com", false},
        {"--help", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {std::string("https://example.com/\0x", 22), false},
    };
    Harness harness;
    with_opener(harness, [&](Opener& opener) {
        for (const auto& c : cases)
            EXPECT_EQ(opener.open_url(c.url).has_value(), c.accepted) << '"' << c.url << '"';
    });
    // Refused URLs leave no trace here, so they were stopped before reaching the backend.
    EXPECT_EQ(harness.record->opened_urls,
              (std::vector<std::string>{"https://updates.example/pelvax.exe?v=0.2.0-beta.1+7",
                                        "mailto:shop@example.com", "x-custom+scheme.v2:thing"}));
}

TEST(Opener, ReportsTheDesktopsFailure) {
    Harness harness;
    // Set before the run so that the backend fails the request; its text must come back unchanged
    // as the error message.
    harness.record->open_failure = "no handler for https";
    with_opener(harness, [&](Opener& opener) {
        auto opened = opener.open_url("https://example.com/");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message, "no handler for https");
    });
}

TEST(Opener, RevealsOnlyExistingAbsolutePaths) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto folder =
        std::filesystem::temp_directory_path() / ("weft-reveal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before it is revealed.
    std::ofstream(folder / "report.csv") << "x";

    Harness harness;
    with_opener(harness, [&](Opener& opener) {
        EXPECT_TRUE(opener.reveal_path(folder / "report.csv"));
        EXPECT_TRUE(opener.reveal_path(folder.string() + "/"));
        EXPECT_FALSE(opener.reveal_path(folder / "missing.csv"));
        EXPECT_FALSE(opener.reveal_path("report.csv"));
    });
    // The folder was passed with a trailing slash but is recorded without one. The two are
    // different values to std::filesystem::path, so this comparison would notice a slash left in
    // place.
    EXPECT_EQ(harness.record->revealed_paths,
              (std::vector<std::filesystem::path>{folder / "report.csv", folder}));
    std::filesystem::remove_all(folder);
}

// The shell's downloads are opened and shown by the service that carries out file actions: the
// opener when the program registers one, among other services; without it the user is told.
TEST(Opener, TakesTheUsersRequestsAboutDownloads) {
    // The temporary directory stands in for a downloaded file because it already exists, as
    // revealing a path requires.
    const auto file = std::filesystem::temp_directory_path();
    // This flag hides the helper function of the same name, so the application is built by hand
    // below.
    for (bool with_opener : {true, false}) {
        SCOPED_TRACE(with_opener ? "with an opener" : "without");
        Harness harness;
        Result<void> opened, revealed;
        auto builder = harness.builder();
        // Registered in both rounds, so the round without an opener still has a service, just not
        // one that can carry out file actions.
        builder.service(std::make_shared<Dialogs>());
        if (with_opener) builder.service(std::make_shared<Opener>());
        auto code = builder
                        .setup([&](App& app) -> Result<void> {
                            // The request comes in through the backend, as the shell would make
                            // it, and has to find its way to the opener without the test calling
                            // that directly.
                            opened = harness.backend->open_download("file:///tmp/a.txt");
                            revealed = harness.backend->reveal_download(file);
                            app.handle().exit(0);
                            return {};
                        })
                        .run_until_exit(AppDefinition{});
        ASSERT_TRUE(code);
        EXPECT_EQ(opened.has_value(), with_opener);
        EXPECT_EQ(revealed.has_value(), with_opener);
        if (!with_opener) {
            EXPECT_EQ(opened.error().message, "no link-opening service");
            EXPECT_EQ(revealed.error().message, "no link-opening service");
        }
        EXPECT_EQ(harness.record->opened_urls, with_opener
                                                   ? std::vector<std::string>{"file:///tmp/a.txt"}
                                                   : std::vector<std::string>{});
        EXPECT_EQ(harness.record->revealed_paths.size(), with_opener ? 1u : 0u);
    }
}

} // namespace
} // namespace weft
