/*
 * Drives the upgrade prompt through a complete application run on a fake backend. run_prompt
 * starts the shell, shows the prompt from a worker thread and queues a main-thread task for each
 * scripted answer; the task waits for its dialog and then presses or closes it. Dialogs and opened
 * addresses end up in a shared record, which the tests read together with the exit code once the
 * loop has ended. A Run needs an answer for each dialog it expects, since nothing else here closes
 * one.
 */
#include "updates/upgrade_message.hpp"
#include "updates/upgrade_prompt.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"
#include "weft/testing/fake_backend.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace tevlora::updates {
namespace {

using weft::testing::FakeBackend;

weft::Version version(const char* text) {
    return weft::parse_version(text).value();
}

const UpdateSource source{.host = "updates.tevlora.example"};

// How the user answers each dialog in turn: true presses its button, false closes it otherwise.
struct Run {
    // answers[i] belongs to dialog i, so {true, false} presses the upgrade button and then closes
    // the notice.
    std::vector<bool> answers = {};
    std::optional<std::string> open_failure = std::nullopt;
    std::optional<std::string> late_open_failure = std::nullopt;
    bool with_dialogs = true;
    bool with_opener = true;
};

struct Outcome {
    int exit_code = -1;
    std::shared_ptr<FakeBackend::Record> record = std::make_shared<FakeBackend::Record>();
};

// Answers dialog `index` once it is up, on the main thread.
void answer_when_shown(const weft::AppHandle& app, FakeBackend* backend,
                       std::shared_ptr<FakeBackend::Record> record, std::size_t index,
                       bool confirmed) {
    // The task can run after this call has returned, so [=] copies the handle, the record pointer
    // and the rest. Queuing itself again instead of looping leaves the main thread free to put the
    // dialog up in between.
    app.run_on_main_thread([=] {
        if (record->dialogs.size() > index)
            backend->answer(index, confirmed);
        else
            answer_when_shown(app, backend, record, index, confirmed);
    });
}

// Starts the application with the fake backend and puts up the prompt from a worker thread,
// as the gate task does.
Outcome run_prompt(const Run& run, std::optional<std::string> notes = "修复若干问题") {
    Outcome outcome;
    outcome.record->open_failure = run.open_failure;
    outcome.record->late_open_failure = run.late_open_failure;
    FakeBackend* backend = nullptr;
    weft::Builder shell;
    // The shell owns the backend; the raw pointer is kept only for answering and must be set
    // before setup runs, which copies it into the answer tasks.
    shell.backend([&] {
        auto made = std::make_unique<FakeBackend>(outcome.record);
        backend = made.get();
        return made;
    });
    if (run.with_opener) shell.service(std::make_shared<weft::Opener>());
    if (run.with_dialogs) shell.service(std::make_shared<weft::Dialogs>());
    std::thread gate;
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        // Only the handle is copied; notes is used by reference, which holds because run_prompt
        // joins the thread before it returns.
        gate = std::thread([&, handle = app.handle()] {
            show_upgrade_prompt(handle, source, version("0.1.4-beta.1"), version("0.1.3"), notes);
        });
        for (std::size_t i = 0; i < run.answers.size(); ++i)
            answer_when_shown(app.handle(), backend, outcome.record, i, run.answers[i]);
        return {};
    });
    auto code = shell.run_until_exit(weft::AppDefinition{});
    // A std::thread that is still joinable when destroyed terminates the process, so the join
    // comes before the exit code is unwrapped and the function returns.
    gate.join();
    outcome.exit_code = code.value();
    return outcome;
}

// Needs `source` to be defined above it, because namespace-scope objects in one file are
// initialised in the order of their definitions.
const std::string address = source.installer_url(version("0.1.4-beta.1"));

TEST(UpgradePrompt, IsOneInformationDialogWithTheUpgradeButton) {
    auto outcome = run_prompt({.answers = {true}});
    ASSERT_EQ(outcome.record->dialogs.size(), 1u);
    const auto& prompt = outcome.record->dialogs[0];
    EXPECT_EQ(prompt.title, "Tevlora · 软件更新");
    EXPECT_EQ(prompt.message, upgrade_message(version("0.1.4-beta.1"), version("0.1.3"),
                                              std::string("修复若干问题")));
    EXPECT_EQ(prompt.kind, weft::MessageKind::info);
    EXPECT_EQ(prompt.button_label, "立即升级");
    EXPECT_TRUE(outcome.record->created.empty());
}

TEST(UpgradePrompt, TheButtonHandsTheDownloadToTheBrowserAndEndsWith0) {
    auto outcome = run_prompt({.answers = {true}});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.record->opened_urls, std::vector<std::string>{address});
    EXPECT_EQ(address, "https://updates.tevlora.example/pelvax.exe?v=0.1.4-beta.1");
    EXPECT_EQ(outcome.record->dialogs.size(), 1u);
}

TEST(UpgradePrompt, ClosingItWithoutTheButtonEndsWith0AndOpensNothing) {
    auto outcome = run_prompt({.answers = {false}});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.record->opened_urls.empty());
    EXPECT_EQ(outcome.record->dialogs.size(), 1u);
    EXPECT_TRUE(outcome.record->created.empty());
}

TEST(UpgradePrompt, WhenNoBrowserStartsANoticeShowsTheAddressAndTheProgramEndsWith1) {
    for (bool notice_answer : {true, false}) {
        auto outcome = run_prompt({.answers = {true, notice_answer}, .open_failure = "no handler"});
        EXPECT_EQ(outcome.exit_code, 1);
        // The address is recorded even though opening failed, so this also shows that there was
        // exactly one attempt.
        EXPECT_EQ(outcome.record->opened_urls, std::vector<std::string>{address});
        ASSERT_EQ(outcome.record->dialogs.size(), 2u);
        const auto& notice = outcome.record->dialogs[1];
        EXPECT_EQ(notice.title, "Tevlora · 软件更新");
        EXPECT_EQ(notice.message, "无法打开浏览器，请手动访问 " + address + " 下载安装包。");
        EXPECT_EQ(notice.kind, weft::MessageKind::info);
        EXPECT_FALSE(notice.button_label); // the system's OK button
        EXPECT_TRUE(outcome.record->created.empty());
    }
}

// The desktop took the address but its browser did not start, or did not answer in time: the
// program is still there to say so.
TEST(UpgradePrompt, ABrowserThatFailsAfterTheHandOffStartedGetsTheNoticeAndEndsWith1) {
    auto outcome = run_prompt({.answers = {true, true}, .late_open_failure = "did not answer"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.record->opened_urls, std::vector<std::string>{address});
    ASSERT_EQ(outcome.record->dialogs.size(), 2u);
    EXPECT_EQ(outcome.record->dialogs[1].message,
              "无法打开浏览器，请手动访问 " + address + " 下载安装包。");
}

TEST(UpgradePromptDeathTest, AMissingServiceIsFatalWhereItIsFirstNeeded) {
    // The threadsafe style runs the test binary afresh for each death test instead of only
    // forking, which matters because run_prompt starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_prompt({.answers = {true}, .with_dialogs = false}),
                ::testing::ExitedWithCode(101), "the dialog service is not registered");
    // The opener is first needed after the button press, so this case gets as far as the prompt
    // and depends on its scripted answer.
    EXPECT_EXIT(run_prompt({.answers = {true}, .with_opener = false}),
                ::testing::ExitedWithCode(101), "the link-opening service is not registered");
}

} // namespace
} // namespace tevlora::updates
