/*
 * Runs a backend for tests without a display: init stores the page scripts and event callbacks,
 * run calls ready and then works through the queue that post fills, and create_window only notes
 * the label. The test and the backend share a Record, which sets failures up front and shows
 * afterwards what was asked for. The mutex guards the queue, the quit flag and the exit code. init
 * has to come before close, which calls a stored callback.
 */
#pragma once

#include "weft/backend.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace weft::testing {

// A backend without a display: its event loop runs posted work on the calling thread, and
// its windows are labels that a test can close.
class FakeBackend final : public Backend {
  public:
    struct Record {
        std::vector<std::string> created;
        std::vector<std::string> page_scripts;
        bool fail_init = false;
        std::set<std::string> refuse; // labels whose creation fails
    };

    explicit FakeBackend(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    Result<void> init(const AppDefinition&, std::vector<std::string> page_scripts,
                      Events events) override {
        if (record_->fail_init) return fail("no display");
        record_->page_scripts = std::move(page_scripts);
        events_ = std::move(events);
        return {};
    }

    int run(std::function<void()> ready) override {
        // Runs before the mutex is taken, so ready may itself call post or quit.
        ready();
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (queue_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto work = std::move(queue_.front());
            queue_.pop_front();
            // Work runs unlocked, because post and quit take this same mutex and would deadlock
            // when called from it.
            lock.unlock();
            work();
            lock.lock();
        }
        return code_;
    }

    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake_.notify_one();
    }

    Result<void> create_window(const WindowEntry& entry) override {
        if (record_->refuse.contains(entry.label)) return fail("refused " + entry.label);
        record_->created.push_back(entry.label);
        return {};
    }

    void quit(int code) override {
        std::lock_guard lock(mutex_);
        // The first code stands: after quit(1), a quit(2) changes nothing.
        if (quit_) return;
        quit_ = true;
        code_ = code;
    }

    // Main thread: the user closes a window.
    void close(const std::string& label) { events_.window_closed(label); }

  private:
    std::shared_ptr<Record> record_;
    Events events_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    int code_ = -1;
};

} // namespace weft::testing
