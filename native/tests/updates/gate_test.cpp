/*
 * Tests the update gate, which opens the main window or shows an upgrade prompt, and the update
 * check that feeds it. The gate tests run a shell on a FakeBackend whose shared record lists the
 * windows created and the dialogs shown. The setup hook starts the gate, the shell runs until
 * something calls exit, and the record is read after that. The check's tests need no shell: they
 * start a check with a made-up proxy lookup and await its outcome on the program's runtime. The
 * last tests compare versions directly.
 */
#include "await_completion.hpp"
#include "runtime.hpp"
#include "updates/gate.hpp"
#include "updates/update_check.hpp"
#include "updates/upgrade_message.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"
#include "weft/testing/fake_backend.hpp"

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace tevlora::updates {
namespace {

using weft::testing::FakeBackend;

// For well-formed literals: the parse result is unwrapped without a look at its error.
weft::Version version(const char* text) {
    return weft::parse_version(text).value();
}

// What a user would have seen by the end of a run: labels of created windows and dialogs shown, in
// the order recorded.
struct Seen {
    std::vector<std::string> windows;
    std::vector<weft::MessageDialog> dialogs;
};

weft::AppDefinition definition_with_main() {
    weft::AppDefinition definition;
    definition.identity.version = version("0.1.3");
    weft::WindowEntry main_window;
    main_window.label = "main";
    // The shell must not create the window by itself; a "main" in the record then proves that the
    // gate opened it.
    main_window.create_at_start = false;
    definition.windows = {main_window};
    return definition;
}

// Runs the gate's decision on a worker thread, as the gate task does, with the running version
// 0.1.3, then ends the application.
Seen decide(const ManifestResult& latest) {
    // Shared with the backend, so it can still be read when the shell has ended.
    auto record = std::make_shared<FakeBackend::Record>();
    const weft::AppDefinition definition = definition_with_main();
    const weft::WindowEntry& main_window = definition.windows.front();

    weft::Builder shell;
    shell.backend([&] { return std::make_unique<FakeBackend>(record); });
    shell.service(std::make_shared<weft::Opener>());
    shell.service(std::make_shared<weft::Dialogs>());
    // Declared outside the hook because the thread goes on after the hook has returned; it is
    // joined once the shell has ended.
    std::thread gate;
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        // The handle is copied, while the definition, the window entry and latest are used by
        // reference. They live in decide() or its caller until the join below.
        gate = std::thread([&, handle = app.handle()] {
            pass_update_gate(handle, main_window, UpdateSource{.host = "updates.tevlora.example"},
                             latest);
            // Let the prompt reach the main thread before the end.
            handle.run_on_main_thread([handle] { handle.exit(0); });
        });
        return {};
    });
    // Blocks until the gate thread's exit(0) takes effect, so the join afterwards has next to
    // nothing to wait for.
    auto code = shell.run_until_exit(definition);
    gate.join();
    EXPECT_TRUE(code);
    return {record->created, record->dialogs};
}

// Ends the application once a window exists.
void exit_once_a_window_exists(const weft::AppHandle& app,
                               std::shared_ptr<FakeBackend::Record> record) {
    // Each round queues the next one instead of looping, so the main thread gets to the gate's own
    // work in between. The lambda copies its captures because it runs after this call has
    // returned.
    app.run_on_main_thread([=] {
        if (!record->created.empty())
            app.exit(0);
        else
            exit_once_a_window_exists(app, record);
    });
}

asio::awaitable<void> broken_check() {
    throw std::runtime_error("the check broke");
    // Never reached, but it makes the function a coroutine: the exception is thrown when the task
    // is run, not when broken_check() is called.
    co_return;
}

TEST(UpdateGate, AnExceptionEscapingTheTaskOpensTheMainWindow) {
    auto record = std::make_shared<FakeBackend::Record>();
    const weft::AppDefinition definition = definition_with_main();
    weft::Builder shell;
    shell.backend([&] { return std::make_unique<FakeBackend>(record); });
    shell.service(std::make_shared<weft::Opener>());
    shell.service(std::make_shared<weft::Dialogs>());
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        // The failing task stands in place of the gate's own, so the main window can come only
        // from the handling of the escaped exception.
        spawn_gate_task(app.handle(), definition.windows.front(), broken_check());
        exit_once_a_window_exists(app.handle(), record);
        return {};
    });
    EXPECT_EQ(shell.run_until_exit(definition).value(), 0);
    EXPECT_EQ(record->created, std::vector<std::string>{"main"});
    EXPECT_TRUE(record->dialogs.empty());
}

// A check started ahead of the gate: its outcome reaches the gate whether it is in before the
// gate asks or only after.
TEST(UpdateCheck, TheOutcomeReachesItsAwaiterWhicheverComesFirst) {
    using namespace std::chrono_literals;
    const UpdateSource source{.host = "127.0.0.1:9", .timeout = 3s}; // refused at once
    // In the first pair the lookup answers at once and the gate asks 400 ms later; in the second
    // the gate asks at once and the lookup takes 300 ms.
    for (const auto [answer_after, ask_after] : {std::pair{0ms, 400ms}, std::pair{300ms, 0ms}}) {
        SCOPED_TRACE(std::to_string(answer_after.count()) + " ms, " +
                     std::to_string(ask_after.count()) + " ms");
        // Atomic because the lookup need not run on the test's thread.
        std::atomic<int> asked = 0;
        std::string asked_for;
        ProxyLookup lookup = [&, answer_after](const std::string& url, weft::ProxyLookupDone done) {
            asked_for = url;
            ++asked;
            // The detached thread owns its callback and delay and touches no local of the test. It
            // answers from another thread, so the check cannot count on an answer within the call.
            std::thread([answer_after, done = std::move(done)] {
                std::this_thread::sleep_for(answer_after);
                done(std::vector<std::string>{"direct://"});
            }).detach();
        };
        weft::Completion<ManifestResult> check;
        start_update_check(lookup, source, check);
        // Everything comes in as a parameter by value and nothing is captured: parameters are kept
        // in the coroutine's frame, captures would be gone with the lambda object.
        auto awaited = [](weft::Completion<ManifestResult> check,
                          std::chrono::milliseconds ask_after) -> asio::awaitable<ManifestResult> {
            asio::steady_timer wait(co_await asio::this_coro::executor, ask_after);
            co_await wait.async_wait(asio::use_awaitable);
            auto outcome = await_completion(std::move(check));
            // An awaitable can be moved but not copied, hence the move from the named variable.
            co_return co_await std::move(outcome);
        };
        // get() blocks this thread, so the coroutine has to be run by the runtime's own thread.
        const ManifestResult result =
            asio::co_spawn(tevlora::runtime(), awaited(check, ask_after), asio::use_future).get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, weft::ErrorKind::unavailable);
        EXPECT_FALSE(result.error().message.empty());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(asked_for, "https://127.0.0.1:9/latest.json");
    }
}

// The proxy lookup counts against the check's one time limit: a lookup that answers only after
// it, or never, fails the check when the time is up, and a late answer changes nothing.
TEST(UpdateCheck, ALookupUnansweredAtTheLimitFailsTheCheck) {
    using namespace std::chrono_literals;
    for (const bool answers_late : {false, true}) {
        SCOPED_TRACE(answers_late ? "answers after 1500 ms" : "never answers");
        weft::ProxyLookupDone kept;
        std::thread late;
        ProxyLookup lookup = [&](const std::string&, weft::ProxyLookupDone done) {
            if (!answers_late) {
                // Kept, not dropped, so that the check meets plain silence and not the destruction
                // of its callback.
                kept = std::move(done); // never called
                return;
            }
            // 1500 ms lies well past the 300 ms limit and also past the 1200 ms bound below, so a
            // check that waited for the answer would be caught.
            late = std::thread([done = std::move(done)] {
                std::this_thread::sleep_for(1500ms);
                done(std::vector<std::string>{"direct://"});
            });
        };
        const auto start = std::chrono::steady_clock::now();
        weft::Completion<ManifestResult> check;
        start_update_check(lookup, UpdateSource{.host = "127.0.0.1:9", .timeout = 300ms}, check);
        const ManifestResult result =
            asio::co_spawn(tevlora::runtime(), await_completion(check), asio::use_future).get();
        // Taken before the join, which may wait for the late thread and would spoil the
        // measurement.
        const auto took = std::chrono::steady_clock::now() - start;
        // Also lets the late answer arrive while the check still exists, so a harmful effect would
        // show within this test.
        if (late.joinable()) late.join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (weft::Error{weft::ErrorKind::unavailable,
                                               "the proxy settings gave no answer in time"}));
        // Not before the limit, and with 900 ms to spare for a slow machine.
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 1200ms);
    }
}

// The gate started by the hook on a check that is already under way decides as ever: a failed
// check opens the main window and shows nothing.
TEST(UpdateGate, DecidesOnACheckStartedBeforeTheShell) {
    auto record = std::make_shared<FakeBackend::Record>();
    const weft::AppDefinition definition = definition_with_main();
    // Answers with a failure before it even returns, so no connection is needed for the check to
    // fail.
    ProxyLookup lookup = [](const std::string&, weft::ProxyLookupDone done) {
        done(weft::fail(weft::ErrorKind::unavailable, "no proxy settings"));
    };
    const UpdateSource source{.host = "127.0.0.1:9"};
    weft::Completion<ManifestResult> check;
    start_update_check(lookup, source, check);
    weft::Builder shell;
    shell.backend([&] { return std::make_unique<FakeBackend>(record); });
    shell.service(std::make_shared<weft::Opener>());
    shell.service(std::make_shared<weft::Dialogs>());
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        // Takes the same completion the check was started with; that is how the outcome gets from
        // one to the other.
        spawn_update_gate(app.handle(), definition.windows.front(), source, check);
        exit_once_a_window_exists(app.handle(), record);
        return {};
    });
    EXPECT_EQ(shell.run_until_exit(definition).value(), 0);
    EXPECT_EQ(record->created, std::vector<std::string>{"main"});
    EXPECT_TRUE(record->dialogs.empty());
}

TEST(OpenMainWindow, AFailureWritesOneLineToStandardErrorAndEndsWith1) {
    auto record = std::make_shared<FakeBackend::Record>();
    // The backend turns down a window with this label, and the reason appears at the end of the
    // expected line.
    record->refuse = {"main"};
    const weft::AppDefinition definition = definition_with_main();
    weft::Builder shell;
    shell.backend([&] { return std::make_unique<FakeBackend>(record); });
    std::thread gate;
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        // Nothing in this test calls exit: the run ends because open_main_window() ends the
        // application itself when it fails.
        gate = std::thread(
            [&, handle = app.handle()] { open_main_window(handle, definition.windows.front()); });
        return {};
    });
    ::testing::internal::CaptureStderr();
    auto code = shell.run_until_exit(definition);
    gate.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to open the main window: refused main\n");
    EXPECT_EQ(code.value(), 1);
    // The refused window must not be recorded as created.
    EXPECT_TRUE(record->created.empty());
}

TEST(UpdateGate, OpensTheMainWindowUnlessAHigherVersionIsPublished) {
    struct Case {
        const char* published;
        bool prompt;
    };
    // The running version is 0.1.3. A pre-release can still prompt: 0.1.4-beta.1 wins at 4 > 3 in
    // the patch number, before its suffix matters. The last number is 2^64, one more than a 64-bit
    // integer holds.
    const Case cases[] = {
        {"0.1.3", false},
        {"0.1.3+build.7", false},
        {"0.1.3-rc.1", false},
        {"0.1.2", false},
        {"0.0.9", false},
        {"0.1.4-beta.1", true},
        {"0.2.0", true},
        {"0.1.4-rc.18446744073709551616", true}, // numeric identifiers of any length
    };
    for (const auto& c : cases) {
        auto seen = decide(LatestRelease{version(c.published), std::string("说明")});
        if (c.prompt) {
            // While the prompt is shown the main window stays closed; the two outcomes exclude
            // each other.
            EXPECT_TRUE(seen.windows.empty()) << c.published;
            // An assertion, because the dialog is accessed by index next.
            ASSERT_EQ(seen.dialogs.size(), 1u) << c.published;
            EXPECT_EQ(seen.dialogs[0].title, UPGRADE_TITLE);
            EXPECT_EQ(seen.dialogs[0].message,
                      upgrade_message(version(c.published), version("0.1.3"), "说明"));
        } else {
            EXPECT_EQ(seen.windows, std::vector<std::string>{"main"}) << c.published;
            EXPECT_TRUE(seen.dialogs.empty()) << c.published;
        }
    }
}

TEST(UpdateGate, AFailedCheckOpensTheMainWindowAndShowsNothing) {
    auto seen = decide(weft::fail(weft::ErrorKind::unavailable, "Update manifest is unavailable"));
    EXPECT_EQ(seen.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(seen.dialogs.empty());
}

// One comparison of two versions. Both are plain text, so mind the order: swapping them reverses
// the question.
struct Precedence {
    const char* latest;
    const char* running;
    bool required;
};

TEST(IsUpgradeRequired, AgainstTheRunningVersion) {
    const Precedence cases[] = {
        {"0.1.3", "0.1.3", false},
        {"0.1.3+build.7", "0.1.3", false}, // build metadata only: equal rank
        {"0.1.4-beta.1", "0.1.3", true},
        {"0.1.3-rc.1", "0.1.3", false}, // a pre-release of the running version ranks below it
        {"0.1.2", "0.1.3", false},      // never a downgrade
        {"0.0.9", "0.1.3", false},
        {"0.1.4", "0.1.3", true},
        {"0.2.0", "0.1.3", true},
        {"1.0.0", "0.1.3", true},
        {"0.1.10", "0.1.3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_upgrade_required(version(c.latest), version(c.running)), c.required)
            << c.latest << " over " << c.running;
}

TEST(IsUpgradeRequired, FollowsSemanticVersioningPrecedence) {
    // Many pairs appear in both orders, so a comparison that always gives the same answer fails.
    // 0.1.10 ranks above 0.1.9 because 10 > 9, though as text "1" sorts before "9". The two
    // 20-digit numbers differ by 1 and would become equal if they went through a double.
    const Precedence cases[] = {
        {"0.1.10", "0.1.9", true}, // numbers, not text
        {"0.1.9", "0.1.10", false},
        {"10.0.0", "9.0.0", true},
        {"0.10.0", "0.9.99", true},
        {"18446744073709551615.0.0", "18446744073709551614.99.99", true},
        {"1.0.0-beta.11", "1.0.0-beta.2", true}, // numeric identifiers by value
        {"1.0.0-beta.2", "1.0.0-beta.11", false},
        {"1.0.0-beta", "1.0.0-alpha.1", true}, // alphanumeric identifiers by ASCII order
        {"1.0.0-alpha.1", "1.0.0-beta", false},
        {"1.0.0-alpha.1", "1.0.0-alpha", true}, // the longer list ranks above its prefix
        {"1.0.0-alpha", "1.0.0-alpha.1", false},
        {"1.0.0-alpha.beta", "1.0.0-alpha.1", true}, // alphanumeric above numeric
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", false},
        {"1.0.0-B", "1.0.0-a", false}, // byte order: "B" < "a"
        {"1.0.0", "1.0.0-rc.1", true},
        {"1.0.0-rc.1", "1.0.0", false},
        {"1.0.0+b", "1.0.0+a", false}, // build metadata is no tie-break either way
        {"1.0.0+a", "1.0.0+b", false},
        {"1.0.0-rc.1+b", "1.0.0-rc.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_upgrade_required(version(c.latest), version(c.running)), c.required)
            << c.latest << " over " << c.running;
}

} // namespace
} // namespace tevlora::updates
