/*
 * Runs the application builder from start to exit code on a fake backend, so that an application's
 * whole life passes without a display. A test prepares the harness's record and the definition,
 * acts in the setup hook or on a worker thread, and ends the loop by closing the last window or by
 * calling exit(). The harness outlives the run, so its record can still be compared after
 * run_until_exit() has returned. Waiting for work that needs the running loop is left to a worker,
 * because outcome_of() blocks its caller.
 */
#include "core/chrome/window_journeys.hpp"
#include "weft/app.hpp"
#include "weft/testing/fake_backend.hpp"
#include "weft/testing/outcome.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace weft {

namespace {

WindowEntry window(std::string label, bool at_start) {
    WindowEntry entry;
    entry.label = std::move(label);
    entry.create_at_start = at_start;
    return entry;
}

using Harness = testing::FakeBackendHarness;
using testing::outcome_of;

class NamedService : public Service {
  public:
    explicit NamedService(std::string name, std::vector<std::string>* order)
        : name_(std::move(name)), order_(order) {}
    std::string_view name() const override { return name_; }
    std::vector<std::string> page_scripts() const override { return {"/* " + name_ + " */"}; }
    void setup(const AppHandle&) override { order_->push_back(name_); }

  private:
    std::string name_;
    std::vector<std::string>* order_;
};

// "main" is defined but not marked for the start, so the created list holds "second" alone when
// the hook looks at it.
TEST(Builder, CreatesStartWindowsBeforeTheHookAndCallsItOnce) {
    Harness harness;
    AppDefinition definition;
    definition.windows = {window("main", false), window("second", true)};
    int calls = 0;
    auto code = harness.builder()
                    .setup([&](App&) -> Result<void> {
                        ++calls;
                        EXPECT_EQ(harness.record->created, std::vector<std::string>{"second"});
                        // Closing the only open window is what ends this run, with code 0.
                        harness.backend->close("second");
                        return {};
                    })
                    .run_until_exit(definition);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(calls, 1);
}

TEST(Builder, SetsUpServicesInOrderAndCollectsTheirPageScripts) {
    Harness harness;
    std::vector<std::string> order;
    auto first = std::make_shared<NamedService>("opener", &order);
    auto second = std::make_shared<NamedService>("dialog", &order);
    std::shared_ptr<NamedService> found;
    auto code = harness.builder()
                    .service(first)
                    .service(second)
                    .setup([&](App& app) -> Result<void> {
                        // Both services have the same type, so the lookup by type has two
                        // candidates; the one registered first is expected.
                        found = app.handle().service<NamedService>();
                        // No window exists whose closing could end the run, so the hook asks for
                        // the exit. The 3 differs from the 0 of a normal end and so shows that the
                        // code is passed through.
                        app.handle().exit(3);
                        return {};
                    })
                    .run_until_exit({});
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"opener", "dialog"}));
    EXPECT_EQ(harness.record->page_scripts,
              (std::vector<std::string>{"/* opener */", "/* dialog */"}));
    EXPECT_EQ(found, first);
}

TEST(Builder, KeepsRunningWithoutWindowsUntilTheLastCreatedOneCloses) {
    Harness harness;
    std::thread worker;
    auto code =
        harness.builder()
            .setup([&](App& app) -> Result<void> {
                // The hook has to return before the loop takes up work, so a second thread does
                // the waiting. An outcome that comes too late is an empty optional, which is
                // unequal to Result<void>(), so a timeout fails the comparison too.
                worker = std::thread([handle = app.handle(), &harness] {
                    // Carried over to the main thread; the outcome comes back here.
                    EXPECT_EQ(outcome_of(handle.create_window(window("main", false))),
                              Result<void>());
                    EXPECT_EQ(outcome_of(handle.create_window(window("other", false))),
                              Result<void>());
                    // After this close "other" is still open, so the loop has to go on to the next
                    // one, which ends the run.
                    handle.run_on_main_thread([&harness] { harness.backend->close("main"); });
                    handle.run_on_main_thread([&harness] { harness.backend->close("other"); });
                });
                return {};
            })
            .run_until_exit({});
    // Joined after the run, since the worker needs the loop, and before the harness it refers to
    // is destroyed. Destroying a std::thread that is still joinable would terminate the program.
    worker.join();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(harness.record->created, (std::vector<std::string>{"main", "other"}));
}

TEST(Builder, ReportsWindowCreationFailuresToTheCaller) {
    Harness harness;
    harness.record->refuse = {"main"};
    std::optional<Result<void>> outcome;
    std::thread worker;
    auto code = harness.builder()
                    .setup([&](App& app) -> Result<void> {
                        worker = std::thread([handle = app.handle(), &outcome] {
                            outcome = outcome_of(handle.create_window(window("main", false)));
                            // The refused window never opens, so no close can end the run and the
                            // worker has to.
                            handle.exit(1);
                        });
                        return {};
                    })
                    .run_until_exit({});
    worker.join();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    // Two layers are checked: the optional tells whether the outcome came in time, the Result
    // inside it whether the window was made.
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message, "refused main");
}

// Each window's chrome is the core's from when the backend has made it: its close questions run
// through App on the fake's presenters, and go with the window, or with the loop.
TEST(Builder, AttachesEachWindowsChromeAndLetsItGoWithTheWindow) {
    using namespace std::chrono_literals;
    Harness harness;
    AppDefinition definition;
    definition.windows = {window("main", true)};
    auto code = harness.builder()
                    .setup([&](App& app) -> Result<void> {
                        testing::FakeWindowPresenters* main = harness.backend->presenters("main");
                        EXPECT_TRUE(main && main->journeys && main->journeys->close());
                        // EXPECT_TRUE does not stop the hook, and ASSERT_TRUE cannot be used in a
                        // lambda that returns a value, so the pointers are tested again before
                        // they are followed.
                        if (!main || !main->journeys || !main->journeys->close()) return {};
                        // The user closes it while a download runs: the page agrees, then the
                        // download is asked about.
                        main->window.running = 1;
                        EXPECT_FALSE(main->journeys->close()->close_requested());
                        EXPECT_EQ(main->window.pages_asked, 1);
                        main->journeys->close()->page_agreed();
                        EXPECT_EQ(main->questions.open.size(), 1u);
                        EXPECT_EQ(main->window.closed, 0);
                        // answer() throws when there is no such question; the guard keeps a failed
                        // expectation from turning into an exception inside the hook.
                        if (main->questions.open.size() == 1)
                            main->questions.answer(0, QuestionAnswer::allow);
                        EXPECT_EQ(main->window.downloads_cancelled, 1);
                        EXPECT_EQ(main->window.closed, 1);

                        // A window made later gets its own; its silent page is passed over in time.
                        EXPECT_EQ(outcome_of(app.handle().create_window(window("other", false))),
                                  Result<void>());
                        testing::FakeWindowPresenters* other = harness.backend->presenters("other");
                        EXPECT_TRUE(other && other != main && other->journeys);
                        if (!other || !other->journeys) return {};
                        other->journeys->close()->close_requested();
                        // Nobody calls page_agreed() for this window, so closing it depends on a
                        // timer. The fake clock fires what falls due within the 10 seconds without
                        // any real waiting.
                        other->questions.advance(10s);
                        EXPECT_EQ(other->window.closed, 1);

                        // `main` must not be used after this call: the presenters it points to go
                        // with the window.
                        harness.backend->close("main");
                        EXPECT_EQ(harness.backend->presenters("main"), nullptr);
                        EXPECT_EQ(harness.record->chrome_dropped, std::vector<std::string>{"main"});
                        app.handle().exit(5); // "other" is still open
                        return {};
                    })
                    .run_until_exit(definition);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 5);
    // exit() ended the loop with "other" still open, so its chrome was let go after that of
    // "main".
    EXPECT_EQ(harness.record->chrome_dropped, (std::vector<std::string>{"main", "other"}));
}

TEST(Builder, FailsWhenThePlatformOrTheHookFails) {
    Harness no_display;
    no_display.record->fail_init = true;
    auto code = no_display.builder().run_until_exit({});
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().message, "no display");

    // A second harness is needed because the first one's record still makes the platform fail.
    Harness failing_hook;
    code = failing_hook.builder()
               .setup([](App&) -> Result<void> { return fail(ErrorKind::system, "hook"); })
               .run_until_exit({});
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().message, "hook");
}

} // namespace
} // namespace weft
