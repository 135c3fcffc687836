/*
 * Drives CloseSteps, the state machine that decides what happens between a request to close a
 * window and the close itself. The normal path is close_requested, which asks the page, then
 * page_agreed or page_silent, then a downloads question if any are running, then close. Each
 * scenario is a list of events paired with the step they must give, replayed in order on one fresh
 * object. What matters is therefore the memory between calls: whether a question is open, whether
 * the page has already asked the user, and whether closing has begun.
 */
#include "core/chrome/close_steps.hpp"

#include <gtest/gtest.h>
#include <initializer_list>

namespace weft {
namespace {

using Step = CloseSteps::Step;

// What happens while a window closes, and the step each event must give.
struct Event {
    // The kinds follow the machine's inputs. asking and replaced are notices without a result; the
    // others return the next step.
    enum Kind { request, asking, agreed, kept, silent, cancel_downloads, keep_downloads, replaced };
    Kind kind;
    // Downloads running at the moment of the event. It is passed along with request, agreed and
    // silent, and has no effect on other kinds.
    int downloads = 0;
    Step expected = Step::wait;
};

// Replays the events on a new CloseSteps, so an expected step may depend on earlier events of the
// same list but not on other runs.
void run(const char* name, std::initializer_list<Event> events) {
    CloseSteps steps;
    int index = 0;
    for (const auto& e : events) {
        // Stays at wait for the two notices that return nothing. It matches the default of
        // Event::expected, so those events can be written as {E::asking}.
        Step step = Step::wait;
        switch (e.kind) {
        case Event::request:
            step = steps.close_requested(e.downloads);
            break;
        case Event::asking:
            steps.page_asking();
            break;
        case Event::agreed:
            step = steps.page_agreed(e.downloads);
            break;
        case Event::kept:
            step = steps.page_kept();
            break;
        case Event::silent:
            step = steps.page_silent(e.downloads);
            break;
        case Event::cancel_downloads:
            step = steps.downloads_answered(true);
            break;
        case Event::keep_downloads:
            step = steps.downloads_answered(false);
            break;
        case Event::replaced:
            steps.page_replaced();
            break;
        }
        // Compared as numbers, so a failure prints the step's position in the enum, and the index
        // finds the event in the list.
        EXPECT_EQ(int(step), int(e.expected)) << name << ", event " << index;
        ++index;
    }
}

using E = Event;

TEST(CloseSteps, ClosesAtOnceWhenNothingNeedsAsking) {
    run("no handler, no downloads", {{E::request, 0, Step::ask_page}, {E::agreed, 0, Step::close}});
    run("a silent page", {{E::request, 0, Step::ask_page}, {E::silent, 0, Step::close}});
    // Once close has been given, a late answer from the page changes nothing. Without this the
    // window could be told to close twice, or to stay after it was told to close.
    run("late answers after the close are ignored", {{E::request, 0, Step::ask_page},
                                                     {E::silent, 0, Step::close},
                                                     {E::agreed, 0, Step::wait},
                                                     {E::kept, 0, Step::wait}});
}

TEST(CloseSteps, ThePageAsksFirstAndStayKeepsTheWindow) {
    run("leave", {{E::request, 0, Step::ask_page}, {E::asking}, {E::agreed, 0, Step::close}});
    // The user has seen this page's question once and stayed, so a second request goes straight on
    // and, with no downloads, closes.
    run("stay, and the next request does not ask the page again", {{E::request, 0, Step::ask_page},
                                                                   {E::asking},
                                                                   {E::kept, 0, Step::wait},
                                                                   {E::request, 0, Step::close}});
    // page_silent reports that the page took too long. Once page_asking has said that a question
    // is open, the delay is the user's, so the silence is ignored and the later answer still
    // counts.
    run("a question open outlasts the page's time to answer", {{E::request, 0, Step::ask_page},
                                                               {E::asking},
                                                               {E::silent, 0, Step::wait},
                                                               {E::agreed, 0, Step::close}});
    // page_replaced forgets that the page has asked. Without it, a new document would inherit the
    // old one's turn and could lose unsaved work without a question.
    run("a new document may ask again", {{E::request, 0, Step::ask_page},
                                         {E::asking},
                                         {E::kept, 0, Step::wait},
                                         {E::replaced},
                                         {E::request, 0, Step::ask_page},
                                         {E::agreed, 0, Step::close}});
    // What is remembered is the page's question, not its agreement. No asking event occurs here,
    // so after the downloads are kept the next request starts with the page again.
    run("a page with nothing to ask is asked every time", {{E::request, 2, Step::ask_page},
                                                           {E::agreed, 2, Step::ask_downloads},
                                                           {E::keep_downloads, 0, Step::wait},
                                                           {E::request, 2, Step::ask_page}});
}

TEST(CloseSteps, RunningDownloadsMakeOneQuestion) {
    run("cancel them and close", {{E::request, 3, Step::ask_page},
                                  {E::agreed, 3, Step::ask_downloads},
                                  {E::cancel_downloads, 0, Step::close}});
    // Keeping the downloads ends this attempt completely: the next request goes through the page
    // and the downloads question anew.
    run("keep them, and ask again next time", {{E::request, 1, Step::ask_page},
                                               {E::agreed, 1, Step::ask_downloads},
                                               {E::keep_downloads, 0, Step::wait},
                                               {E::request, 1, Step::ask_page},
                                               {E::agreed, 1, Step::ask_downloads}});
    // The page has already asked, so the second request skips it and goes to the downloads
    // question. The third arrives while that question is open and closes the window.
    run("after the page's leave", {{E::request, 1, Step::ask_page},
                                   {E::asking},
                                   {E::agreed, 1, Step::ask_downloads},
                                   {E::keep_downloads, 0, Step::wait},
                                   {E::request, 1, Step::ask_downloads},
                                   {E::request, 1, Step::close}});
    // The count given with page_agreed decides, not the one from the request: 1 was running at
    // first and 0 are left, so there is nothing to ask.
    run("downloads that ended while the page was asked",
        {{E::request, 1, Step::ask_page}, {E::agreed, 0, Step::close}});
    // An answer without an open question gives wait and leaves the state as it was: the request
    // after it still begins with the page.
    run("a stray answer is ignored", {{E::cancel_downloads, 0, Step::wait},
                                      {E::keep_downloads, 0, Step::wait},
                                      {E::request, 0, Step::ask_page}});
}

// Asking to close again while a question is pending counts as insisting, so a page that hangs or a
// forgotten dialog cannot hold the window open.
TEST(CloseSteps, ASecondRequestClosesWithoutAskingAgain) {
    run("while the page has not answered",
        {{E::request, 0, Step::ask_page}, {E::request, 0, Step::close}});
    // The answer to the question left open arrives after the close was given, and its expected
    // step is the default, wait.
    run("while the page's question is open",
        {{E::request, 0, Step::ask_page}, {E::asking}, {E::request, 0, Step::close}, {E::kept}});
    // Keeping the downloads comes too late here: close has been given, and the answer does not
    // take it back.
    run("while the downloads question is open", {{E::request, 4, Step::ask_page},
                                                 {E::agreed, 4, Step::ask_downloads},
                                                 {E::request, 4, Step::close},
                                                 {E::keep_downloads, 0, Step::wait}});
    run("while it closes", {{E::request, 0, Step::ask_page},
                            {E::agreed, 0, Step::close},
                            {E::request, 0, Step::close}});
}

} // namespace
} // namespace weft
