/*
 * Checks how an application keeps to one running instance, with a fake backend whose record
 * scripts the answers and counts the questions. The first test runs a table of starts: the name is
 * claimed first, an owner that is already there is asked to present itself, and the folder lock
 * decides where the name does not. A sole start goes on to the engine, the setup hook and its
 * window; the others end with a status. The remaining tests cover a start without this feature and
 * what a present request brings forward.
 */
#include "core/instance.hpp"
#include "weft/app.hpp"
#include "weft/testing/fake_backend.hpp"
#include "weft/testing/outcome.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

using Harness = testing::FakeBackendHarness;

// The name given here is the one the table test looks for as the title of a dialog and at the
// start of its message.
AppDefinition definition_with_start_window() {
    AppDefinition definition;
    definition.identifier = "com.example.app";
    definition.identity.name = "Example";
    WindowEntry entry;
    entry.label = "main";
    definition.windows = {entry};
    return definition;
}

// One row of the table: the first fields script the backend's answers, the rest say what must come
// of them. Claims and replies are lists because a start may try more than once: {taken, owned}
// answers a first and a second claim.
struct DecisionCase {
    const char* name;
    std::deque<NameClaim> claims;
    FolderLock lock;
    std::deque<PresentReply> replies;
    // What the start did.
    bool sole;
    // 42 comes from the hook of a sole start, 0 from handing over to the running instance, and 1
    // from an end with a message.
    int status;
    const char* told; // a part of the message shown, or null when none is
    // The three counts tell apart routes with the same result: without a bus and after a refused
    // request the start is sole either way, but it made no request in the first case and one in
    // the second.
    int claims_made;
    int locks_taken;
    int requests;
};

// The hook of a sole start ends the loop with status 42, so that every run ends.
TEST(OneInstance, DecidesFromTheBusTheLockAndTheRunningInstancesAnswer) {
    using enum NameClaim;
    using enum PresentReply;
    // FolderLock is spelled out because it has a taken of its own, as NameClaim does. In the row
    // where owners keep ending, three claims each meet an owner that is gone before it answers. No
    // fourth claim follows: the lock is tried once, and since it is held, the start ends with 1.
    const DecisionCase cases[] = {
        {"owns the name and the lock", {owned}, FolderLock::taken, {}, true, 42, nullptr, 1, 1, 0},
        {"no bus, takes the lock", {no_bus}, FolderLock::taken, {}, true, 42, nullptr, 1, 1, 0},
        {"a folder that holds no lock",
         {no_bus},
         FolderLock::unavailable,
         {},
         true,
         42,
         nullptr,
         1,
         1,
         0},
        {"hands over", {taken}, FolderLock::taken, {presented}, false, 0, nullptr, 1, 0, 1},
        {"the running instance does not answer",
         {taken},
         FolderLock::taken,
         {no_answer},
         false,
         1,
         "已在运行，但没有响应",
         1,
         0,
         1},
        {"no bus, the lock is held",
         {no_bus},
         FolderLock::held,
         {},
         false,
         1,
         "已在运行（",
         1,
         1,
         0},
        {"the lock is held from another session",
         {owned},
         FolderLock::held,
         {},
         false,
         1,
         "另一个桌面会话",
         1,
         1,
         0},
        {"the owner ended before answering: claimed again",
         {taken, owned},
         FolderLock::taken,
         {gone},
         true,
         42,
         nullptr,
         2,
         1,
         1},
        {"the next owner answers",
         {taken, taken},
         FolderLock::taken,
         {gone, presented},
         false,
         0,
         nullptr,
         2,
         0,
         2},
        {"owners keep ending: the lock decides",
         {taken, taken, taken},
         FolderLock::held,
         {gone, gone, gone},
         false,
         1,
         "已在运行（",
         3,
         1,
         3},
        {"a stranger owns the name: the lock decides",
         {taken},
         FolderLock::taken,
         {refused},
         true,
         42,
         nullptr,
         1,
         1,
         1},
    };
    // Each row gets a new harness, so the counts start from zero and no scripted answer is left
    // over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.record->name_claims = c.claims;
        harness.record->folder_lock = c.lock;
        harness.record->present_replies = c.replies;
        harness.record->end_dialogs = true;
        bool sole_called = false;
        bool engine_before_sole = false;
        int hooks = 0;
        auto code = harness.builder()
                        .one_instance([&] {
                            sole_called = true;
                            // The state is noted inside the callback, because after a sole run the
                            // engine has started in any case and the order could no longer be
                            // seen.
                            engine_before_sole = harness.record->engine_started;
                        })
                        .setup([&](App& app) -> Result<void> {
                            ++hooks;
                            app.handle().exit(42);
                            return {};
                        })
                        .run_until_exit(definition_with_start_window());
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, c.status);
        EXPECT_EQ(sole_called, c.sole);
        EXPECT_FALSE(engine_before_sole);
        // A start that is not sole must leave no trace of a launch: no engine, no hook and no
        // window.
        EXPECT_EQ(harness.record->engine_started, c.sole);
        EXPECT_EQ(hooks, c.sole ? 1 : 0);
        EXPECT_EQ(harness.record->created.size(), c.sole ? 1u : 0u);
        EXPECT_EQ(harness.record->claims, c.claims_made);
        EXPECT_EQ(harness.record->locks, c.locks_taken);
        EXPECT_EQ(harness.record->present_requests, c.requests);
        if (c.told) {
            ASSERT_EQ(harness.record->dialogs.size(), 1u);
            const auto& shown = harness.record->dialogs[0];
            EXPECT_EQ(shown.title, "Example");
            EXPECT_NE(shown.message.find(c.told), std::string::npos) << shown.message;
            // rfind with position 0 can only match at the very start, so this asks for a message
            // that begins with the application's name. The next check makes sure that no
            // placeholder was left unfilled.
            EXPECT_EQ(shown.message.rfind("Example", 0), 0u) << shown.message;
            EXPECT_EQ(shown.message.find("%s"), std::string::npos);
        } else {
            EXPECT_TRUE(harness.record->dialogs.empty());
        }
    }
}

TEST(OneInstance, WithoutItNothingIsAskedAndTheEngineStartsAtOnce) {
    Harness harness;
    auto code = harness.builder()
                    .setup([&](App& app) -> Result<void> {
                        app.handle().exit(3);
                        return {};
                    })
                    .run_until_exit(definition_with_start_window());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 3);
    EXPECT_TRUE(harness.record->engine_started);
    EXPECT_EQ(harness.record->claims, 0);
    EXPECT_EQ(harness.record->locks, 0);
}

// A later start's request shows the oldest open window; with none, the open dialogs (the
// upgrade prompt); with neither (still at the gate), nothing, and the window shows when made.
TEST(OneInstance, ShowsTheMainWindowOrElseTheDialogsWhenAsked) {
    Harness harness;
    // The start has to be sole for the hook to run, and the requests below are all made inside the
    // hook.
    harness.record->name_claims = {NameClaim::owned};
    AppDefinition definition = definition_with_start_window();
    // The start window is held back, so that the hook can make its first request while nothing is
    // open and create main itself later.
    definition.windows[0].create_at_start = false;
    auto code =
        harness.builder()
            .one_instance([] {})
            .setup([&](App& app) -> Result<void> {
                auto* backend = harness.backend;
                backend->request_present(); // at the gate: nothing open
                EXPECT_TRUE(harness.record->presented_windows.empty());
                EXPECT_EQ(harness.record->dialogs_presented, 0);

                // With the prompt open and still no window, the next request has to bring the
                // dialogs forward.
                backend->show_message({.title = "prompt", .message = "", .button_label = {}},
                                      [](bool) {});
                backend->request_present();
                EXPECT_EQ(harness.record->dialogs_presented, 1);

                WindowEntry second;
                second.label = "second";
                // main is created before second, which makes it the oldest open window.
                EXPECT_EQ(testing::outcome_of(
                              app.handle().create_window(app.handle().definition().windows[0])),
                          Result<void>());
                EXPECT_EQ(testing::outcome_of(app.handle().create_window(second)), Result<void>());
                backend->request_present();
                EXPECT_EQ(harness.record->presented_windows, std::vector<std::string>{"main"});

                backend->close("main");
                backend->request_present();
                // The list keeps its earlier entry; with main closed, second is now the oldest
                // window and is added to it.
                EXPECT_EQ(harness.record->presented_windows,
                          (std::vector<std::string>{"main", "second"}));
                app.handle().exit(0);
                return {};
            })
            .run_until_exit(definition);
    ASSERT_TRUE(code);
    // Still 1: the two later requests found a window and left the dialogs alone, though the hook
    // never closed the prompt.
    EXPECT_EQ(harness.record->dialogs_presented, 1);
}

} // namespace
} // namespace weft
