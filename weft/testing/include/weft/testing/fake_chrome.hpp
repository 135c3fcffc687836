#pragma once

#include "weft/chrome_presenter.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace weft::testing {

// The chrome's questions and timers without a display: questions are records that a test
// answers, timers run on a clock that the test moves on.
class FakeChromePresenter final : public ChromePresenter {
  public:
    struct Asked {
        Handle handle;
        ChromeQuestion question;
        std::function<void(QuestionAnswer)> answered;
    };
    struct Timer {
        Handle handle;
        std::chrono::milliseconds due;
        std::function<void()> fired;
    };

    std::vector<Asked> open;           // the open questions, oldest first, as worded now
    std::vector<ChromeQuestion> asked; // every question put up, as first worded
    std::vector<Timer> timers;         // running, in the order started
    std::chrono::milliseconds now{0};  // the timers' clock
    int withdrawn = 0;                 // questions taken away without an answer

    Handle ask(const ChromeQuestion& question,
               std::function<void(QuestionAnswer)> answered) override {
        open.push_back({++next_, question, std::move(answered)});
        asked.push_back(question);
        return next_;
    }
    void reword(Handle question, const ChromeQuestion& words) override {
        for (auto& entry : open)
            if (entry.handle == question) entry.question = words;
    }
    void withdraw(Handle question) override {
        withdrawn += int(std::erase_if(open, [&](const Asked& a) { return a.handle == question; }));
    }
    Handle start_timer(std::chrono::milliseconds delay, std::function<void()> fired) override {
        timers.push_back({++next_, now + delay, std::move(fired)});
        return next_;
    }
    void stop_timer(Handle timer) override {
        std::erase_if(timers, [&](const Timer& t) { return t.handle == timer; });
    }

    // The user answers the open question `index` (0: the oldest).
    void answer(std::size_t index, QuestionAnswer answer) {
        if (index >= open.size()) throw std::out_of_range("no such open question");
        auto answered = std::move(open[index].answered);
        open.erase(open.begin() + std::ptrdiff_t(index));
        if (answered) answered(answer);
    }

    // Moves the clock on by `by`, firing each timer that falls due on the way, in time order.
    void advance(std::chrono::milliseconds by) {
        auto until = now + by;
        for (;;) {
            auto next =
                std::min_element(timers.begin(), timers.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == timers.end() || next->due > until) break;
            now = next->due;
            auto fired = std::move(next->fired);
            timers.erase(next);
            fired();
        }
        now = until;
    }

  private:
    Handle next_ = 0;
};

// A window that closes at the user's request, without a display: it counts what it was told.
class FakeClosingWindow final : public ClosingWindow {
  public:
    bool has_page = true;
    unsigned running = 0; // downloads being written
    int pages_asked = 0;
    int downloads_cancelled = 0;
    int pages_left = 0;
    int closed = 0;

    bool ask_page_to_close() override {
        if (!has_page) return false;
        ++pages_asked;
        return true;
    }
    unsigned running_downloads() override { return running; }
    void cancel_downloads() override {
        ++downloads_cancelled;
        running = 0;
    }
    void leave_page() override { ++pages_left; }
    void close_window() override { ++closed; }
};

// A web view's page without a display: what was loaded and which of the program's pages shown.
class FakeRecoveringPage final : public RecoveringPage {
  public:
    struct Shown {
        enum class Kind { crash, load_failed, certificate } kind;
        std::string address;
        std::string reason;
        int retry_in_seconds = 0;
    };
    std::string shows;              // the address the view shows ("" for none)
    std::vector<std::string> loads; // load() calls, in order
    std::vector<bool> reloads;      // reload() calls: bypass_cache of each
    std::vector<Shown> pages;       // the program's own pages shown, in order
    int network_watches = 0;

    std::string address() override { return shows; }
    void load(const std::string& address) override { loads.push_back(address); }
    void reload(bool bypass_cache) override { reloads.push_back(bypass_cache); }
    void show_crash_page(const std::string& address, const std::string& reason) override {
        pages.push_back({Shown::Kind::crash, address, reason});
    }
    void show_load_failed_page(const std::string& address, const std::string& reason,
                               int retry_in_seconds) override {
        pages.push_back({Shown::Kind::load_failed, address, reason, retry_in_seconds});
    }
    void show_certificate_page(const std::string& address) override {
        pages.push_back({Shown::Kind::certificate, address, {}});
    }
    void watch_network() override { ++network_watches; }
};

// A page's downloads without an engine: which the core let through and which it refused.
class FakePageDownloads final : public PageDownloads {
  public:
    std::vector<Download> started;
    std::vector<Download> refused;

    void start_download(Download download) override { started.push_back(download); }
    void refuse_download(Download download) override { refused.push_back(download); }
};

// One window's presenters without a display, as FakeBackend makes them for each window: the
// fakes above, the site answers a test gives (none by default), and the journeys that the core
// attached, which a test reports the user's and the engine's events to.
class FakeWindowPresenters final : public WindowPresenters {
  public:
    FakeChromePresenter questions;
    FakeClosingWindow window;
    FakeRecoveringPage shown_page;
    FakePageDownloads page_downloads;
    PermissionAnswers* site_answers = nullptr;
    chrome::WindowJourneys* journeys = nullptr; // as reached by the core
    std::function<void()> gone;                 // runs when the core lets these go

    ~FakeWindowPresenters() override {
        if (gone) gone();
    }

    ChromePresenter& presenter() override { return questions; }
    ClosingWindow& closing() override { return window; }
    RecoveringPage& page() override { return shown_page; }
    PageDownloads& downloads() override { return page_downloads; }
    PermissionAnswers* answers() override { return site_answers; }
    void reach(chrome::WindowJourneys* reached) override { journeys = reached; }
};

} // namespace weft::testing
