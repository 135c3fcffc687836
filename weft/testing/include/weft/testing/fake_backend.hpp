#pragma once

#include "weft/app.hpp"
#include "weft/backend.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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

        // Message dialogs put up, with the thread that put each one up.
        std::vector<MessageDialog> dialogs;
        std::vector<std::thread::id> dialog_threads;
        // URLs and paths handed to the desktop; open_url fails with `open_failure` if set.
        std::mutex launch_mutex;
        std::vector<std::string> opened_urls;
        std::vector<std::filesystem::path> revealed_paths;
        std::optional<std::string> open_failure;
    };

    explicit FakeBackend(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    Result<void> init(const AppDefinition&, std::vector<std::string> page_scripts,
                      Events events) override {
        if (record_->fail_init) return fail(ErrorKind::system, "no display");
        record_->page_scripts = std::move(page_scripts);
        events_ = std::move(events);
        return {};
    }

    int run(std::function<void()> ready) override {
        ready();
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (queue_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
        dialog_closed_.clear(); // dialogs still open end with the loop, unanswered
        return code_;
    }

    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake_.notify_one();
    }

    Result<void> create_window(const WindowEntry& entry) override {
        if (record_->refuse.contains(entry.label))
            return fail(ErrorKind::system, "refused " + entry.label);
        record_->created.push_back(entry.label);
        return {};
    }

    void quit(int code) override {
        std::lock_guard lock(mutex_);
        if (quit_) return;
        quit_ = true;
        code_ = code;
    }

    void show_message(const MessageDialog& dialog,
                      std::function<void(bool confirmed)> closed) override {
        record_->dialogs.push_back(dialog);
        record_->dialog_threads.push_back(std::this_thread::get_id());
        dialog_closed_.push_back(std::move(closed));
    }

    Result<void> open_url(const std::string& url) override {
        std::lock_guard lock(record_->launch_mutex);
        record_->opened_urls.push_back(url);
        if (record_->open_failure) return fail(ErrorKind::system, *record_->open_failure);
        return {};
    }

    Result<void> reveal_path(const std::filesystem::path& path) override {
        std::lock_guard lock(record_->launch_mutex);
        record_->revealed_paths.push_back(path);
        return {};
    }

    // Main thread: the user closes a window.
    void close(const std::string& label) { events_.window_closed(label); }

    // Main thread: the user ends dialog `index`, by its button or otherwise.
    void answer(std::size_t index, bool confirmed) {
        auto closed = std::move(dialog_closed_.at(index));
        dialog_closed_.at(index) = nullptr;
        closed(confirmed);
    }

  private:
    std::shared_ptr<Record> record_;
    Events events_;
    std::vector<std::function<void(bool)>> dialog_closed_; // main thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    int code_ = -1;
};

// A builder whose backend is a FakeBackend recording into `record`; `backend` is the one it made.
struct FakeBackendHarness {
    std::shared_ptr<FakeBackend::Record> record = std::make_shared<FakeBackend::Record>();
    FakeBackend* backend = nullptr;

    Builder builder() {
        Builder out;
        out.backend([this] {
            auto made = std::make_unique<FakeBackend>(record);
            backend = made.get();
            return made;
        });
        return out;
    }
};

} // namespace weft::testing
