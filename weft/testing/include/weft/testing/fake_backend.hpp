#pragma once

#include "weft/app.hpp"
#include "weft/backend.hpp"
#include "weft/testing/fake_chrome.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace weft::testing {

// The platform primitives of a backend without a display: its windows are labels, its images
// come from a table the test fills, the menus it shows are copies that it keeps in step with the
// core's changes as a real platform's widgets would be, and its tray icons are states that a
// test reads and acts on.
class FakePagePlatform final : public PagePlatform {
  public:
    struct TrayIcon {
        TrayIconState state;
        TrayInputSink input;
        std::vector<TrayChange> changes;
    };
    std::vector<std::string> labels;                          // open windows
    std::map<std::string, Icon> images;                       // load_image answers by path
    std::vector<std::pair<std::string, std::string>> scripts; // (web view, script)
    // What each window was told its page listens for, in order.
    std::vector<std::pair<std::string, WindowListening>> listening_told;
    std::vector<std::pair<std::string, EditCommand>> edits;
    std::vector<std::pair<std::string, WindowCommand>> window_commands;
    std::vector<std::string> toggles;                      // labels whose maximized state flipped
    std::map<std::string, MenuEntry> menu_bars;            // by window label
    std::vector<std::pair<std::string, MenuEntry>> popups; // (window, menu), kept up to date
    std::optional<LogicalPosition> last_popup_at;
    std::map<std::uint32_t, TrayIcon> tray_icons; // by key
    std::vector<std::uint32_t> removed_tray_icons;
    // When set, adding or changing a tray icon fails with this text, as on a desktop without a
    // tray or with a folder that cannot be written.
    std::optional<std::string> tray_failure;

    // The user acts on the tray icon of `key`.
    void tray_input(std::uint32_t key, TrayInput input) {
        auto found = tray_icons.find(key);
        if (found != tray_icons.end()) found->second.input(key, std::move(input));
    }

    std::vector<std::string> window_labels() const override { return labels; }
    Result<WindowGeometry> window_geometry(const std::string& label) override {
        WEFT_TRY(open(label));
        return WindowGeometry{};
    }
    Result<WindowState> window_state(const std::string& label) override {
        WEFT_TRY(open(label));
        return WindowState{.title = label, .visible = true};
    }
    Result<void> toggle(const std::string& label, WindowToggle toggle) override {
        WEFT_TRY(open(label));
        if (toggle == WindowToggle::maximized) toggles.push_back(label);
        return {};
    }
    Result<std::optional<Monitor>> current_monitor(const std::string& label) override {
        WEFT_TRY(open(label));
        return std::nullopt;
    }
    Result<std::optional<Monitor>> primary_monitor(const std::string& label) override {
        WEFT_TRY(open(label));
        return std::nullopt;
    }
    Result<std::vector<Monitor>> monitors(const std::string& label) override {
        WEFT_TRY(open(label));
        return std::vector<Monitor>{};
    }
    Result<std::optional<Monitor>> monitor_at(const std::string& label, PhysicalPosition) override {
        WEFT_TRY(open(label));
        return std::nullopt;
    }
    Result<PhysicalPosition> cursor_position(const std::string&) override {
        return fail(ErrorKind::unavailable, "there is no pointer");
    }
    Result<PhysicalRect> webview_bounds(const std::string& label) override {
        WEFT_TRY(open(label));
        return PhysicalRect{};
    }
    void window_listening(const std::string& label, WindowListening listening) override {
        listening_told.emplace_back(label, listening);
    }
    void run_script(const std::string& label, const std::string& script) override {
        scripts.emplace_back(label, script);
    }
    Result<Icon> decode_image(std::span<const std::uint8_t>) override {
        return fail(ErrorKind::unsupported, "the fake platform decodes no images");
    }
    Result<Icon> load_image(const std::string& path) override {
        auto found = images.find(path);
        if (found == images.end()) return fail(ErrorKind::not_found, "no image at " + path);
        return found->second;
    }
    Result<void> edit(const std::string& label, EditCommand command) override {
        WEFT_TRY(open(label));
        edits.emplace_back(label, command);
        return {};
    }
    Result<void> window_command(const std::string& label, WindowCommand command) override {
        WEFT_TRY(open(label));
        window_commands.emplace_back(label, command);
        return {};
    }
    Result<void> set_window_menu(const std::string& label,
                                 const std::optional<MenuEntry>& menu) override {
        WEFT_TRY(open(label));
        if (menu)
            menu_bars[label] = *menu;
        else
            menu_bars.erase(label);
        return {};
    }
    Result<void> popup_menu(const std::string& label, const MenuEntry& menu,
                            std::optional<LogicalPosition> at) override {
        WEFT_TRY(open(label));
        popups.emplace_back(label, menu);
        last_popup_at = at;
        return {};
    }
    void menu_item_inserted(std::uint64_t parent, std::size_t position,
                            const MenuEntry& entry) override {
        each_shown(parent, [&](MenuEntry& node) {
            if (position <= node.children.size())
                node.children.insert(node.children.begin() + std::ptrdiff_t(position), entry);
        });
    }
    void menu_item_removed(std::uint64_t parent, std::size_t position) override {
        each_shown(parent, [&](MenuEntry& node) {
            if (position < node.children.size())
                node.children.erase(node.children.begin() + std::ptrdiff_t(position));
        });
    }
    void menu_item_changed(const MenuEntry& entry) override {
        each_shown(entry.key, [&](MenuEntry& node) {
            auto children = std::move(node.children);
            node = entry;
            node.children = std::move(children);
        });
    }
    Result<void> add_tray_icon(std::uint32_t key, const TrayIconState& state,
                               TrayInputSink input) override {
        if (tray_failure) return fail(ErrorKind::unavailable, *tray_failure);
        tray_icons[key] = {state, std::move(input), {}};
        return {};
    }
    Result<void> update_tray_icon(std::uint32_t key, const TrayIconState& state,
                                  TrayChange change) override {
        if (tray_failure) return fail(ErrorKind::system, *tray_failure);
        auto& icon = tray_icons.at(key);
        icon.state = state;
        icon.changes.push_back(change);
        return {};
    }
    void remove_tray_icon(std::uint32_t key) override {
        tray_icons.erase(key);
        removed_tray_icons.push_back(key);
    }

  private:
    Result<void> open(const std::string& label) const {
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            return fail(ErrorKind::not_found, "there is no window labelled \"" + label + "\"");
        return {};
    }

    template <class F> void each_shown(std::uint64_t key, F apply) {
        auto visit = [&](auto& self, MenuEntry& node) -> void {
            if (node.key == key) apply(node);
            for (auto& child : node.children)
                self(self, child);
        };
        for (auto& [label, bar] : menu_bars)
            visit(visit, bar);
        for (auto& [label, menu] : popups)
            visit(visit, menu);
        for (auto& [key, icon] : tray_icons)
            if (icon.state.menu) visit(visit, *icon.state.menu);
    }
};

// A backend without a display: its event loop runs posted work on the calling thread, and
// its windows are labels that a test can close.
class FakeBackend final : public Backend {
  public:
    struct Record {
        std::vector<std::string> created;
        std::vector<std::string> page_scripts;
        bool fail_init = false;
        std::set<std::string> refuse; // labels whose creation fails
        // Windows whose chrome's presenters the core let go, in order.
        std::vector<std::string> chrome_dropped;

        // Message dialogs put up, with the thread that put each one up.
        std::vector<MessageDialog> dialogs;
        std::vector<std::thread::id> dialog_threads;
        // URLs and paths handed to the desktop; open_url fails at once with `open_failure` if
        // set, and otherwise reports on the main thread that the handler started, or that it
        // failed with `late_open_failure` if set.
        std::mutex launch_mutex;
        std::vector<std::string> opened_urls;
        std::vector<std::filesystem::path> revealed_paths;
        std::optional<std::string> open_failure;
        std::optional<std::string> late_open_failure;

        // The instance decision: the session bus's answers to the name claims, in order (none
        // left: no bus), the folder lock's state, and the running instance's replies to the
        // requests to show itself, in order (none left: it is gone). They are asked on the
        // decision's own thread, and read by the test once the run has ended.
        std::deque<NameClaim> name_claims;
        FolderLock folder_lock = FolderLock::taken;
        std::deque<PresentReply> present_replies;
        // What the start did: names claimed, locks taken, requests sent to the running
        // instance, the engine started (after which its data folder is in use), and what a
        // later start's request brought to the front.
        int claims = 0;
        int locks = 0;
        int present_requests = 0;
        bool engine_started = false;
        std::vector<std::string> presented_windows;
        int dialogs_presented = 0;

        // When set, each message dialog is ended soon after it is put up (by its button when
        // true), as a user would.
        std::optional<bool> end_dialogs;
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
        platform_.labels.push_back(entry.label);
        return {};
    }

    std::unique_ptr<WindowPresenters> window_presenters(const std::string& label) override {
        auto made = std::make_unique<FakeWindowPresenters>();
        presenters_[label] = made.get();
        made->gone = [this, label] {
            presenters_.erase(label);
            record_->chrome_dropped.push_back(label);
        };
        return made;
    }

    // The presenters of window `label`'s chrome while the core keeps them, or null.
    FakeWindowPresenters* presenters(const std::string& label) {
        auto found = presenters_.find(label);
        return found == presenters_.end() ? nullptr : found->second;
    }

    PagePlatform* page_platform() override { return &platform_; }
    FakePagePlatform& platform() { return platform_; }

    Result<void> start_engine() override {
        record_->engine_started = true;
        return {};
    }

    NameClaim claim_name(const std::string&, std::chrono::milliseconds) override {
        ++record_->claims;
        if (record_->name_claims.empty()) return NameClaim::no_bus;
        NameClaim answer = record_->name_claims.front();
        record_->name_claims.pop_front();
        return answer;
    }

    FolderLock lock_data_folder(const std::string&) override {
        ++record_->locks;
        return record_->folder_lock;
    }

    PresentReply ask_owner_to_present(const std::string&, std::chrono::milliseconds) override {
        ++record_->present_requests;
        if (record_->present_replies.empty()) return PresentReply::gone;
        PresentReply answer = record_->present_replies.front();
        record_->present_replies.pop_front();
        return answer;
    }

    void present_window(const std::string& label) override {
        record_->presented_windows.push_back(label);
    }

    bool present_dialogs() override {
        bool any = std::ranges::any_of(dialog_closed_, [](const auto& c) { return bool(c); });
        if (any) ++record_->dialogs_presented;
        return any;
    }

    // Main thread: a later start asks this instance to show itself.
    void request_present() {
        if (events_.present_requested) events_.present_requested();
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
        if (record_->end_dialogs)
            post([this, index = dialog_closed_.size() - 1, confirmed = *record_->end_dialogs] {
                answer(index, confirmed);
            });
    }

    Result<void> open_url(const std::string& url, LaunchDone done) override {
        std::lock_guard lock(record_->launch_mutex);
        record_->opened_urls.push_back(url);
        if (record_->open_failure) return fail(ErrorKind::system, *record_->open_failure);
        if (done)
            post([done = std::move(done), late = record_->late_open_failure] {
                done(late ? Result<void>(fail(ErrorKind::unavailable, *late)) : Result<void>());
            });
        return {};
    }

    Result<void> reveal_path(const std::filesystem::path& path) override {
        std::lock_guard lock(record_->launch_mutex);
        record_->revealed_paths.push_back(path);
        return {};
    }

    // Main thread: the user closes a window.
    void close(const std::string& label) {
        std::erase(platform_.labels, label);
        platform_.menu_bars.erase(label);
        std::erase_if(platform_.popups, [&](const auto& popup) { return popup.first == label; });
        if (events_.window_closed) events_.window_closed(label);
    }

    // Main thread: a page of `origin` in the window `window` calls `command` through the
    // bridge's transport as the bridge script sends it. Gives the reply's JSON value, or a failure
    // whose message is the text of the refusal or failure that the page would read.
    CommandReply invoke(const std::string& window, const std::string& command,
                        const nlohmann::json& args = nlohmann::json::object(),
                        const std::string& origin = "weft://localhost") {
        std::string body = args.dump();
        std::string uri = "ipc://localhost/";
        for (unsigned char c : command) {
            if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
                uri += char(c);
            } else {
                constexpr const char* hex = "0123456789ABCDEF";
                uri += {'%', hex[c >> 4], hex[c & 15]};
            }
        }
        BridgeRequest request{"POST",
                              uri,
                              {{"Origin", origin},
                               {"Content-Type", "application/json"},
                               {"Weft-Body-Length", std::to_string(body.size())}},
                              window,
                              nullptr};
        request.read_body = [body](std::size_t, std::function<void(BodyBytes)> done) {
            done(std::vector<std::uint8_t>(body.begin(), body.end()));
        };
        std::optional<BridgeAnswer> answer;
        events_.bridge_request(std::move(request), [&](BridgeAnswer a) { answer = std::move(a); });
        if (!answer) return fail(ErrorKind::system, "no answer");
        if (answer->status != 200) return fail(ErrorKind::invalid_input, answer->body);
        return nlohmann::json::parse(answer->body);
    }

    // Main thread: the window system reports what happened to window `label`.
    void report(const std::string& label, const WindowEvent& event) {
        if (events_.window_event) events_.window_event(label, event);
    }

    // Main thread: the web view of window `label` commits a new document.
    void replace_page(const std::string& label) {
        if (events_.page_replaced) events_.page_replaced(label);
    }

    // Main thread: the user activates the shown menu item `item` in the window `window`.
    void activate_menu_item(std::uint64_t item, const std::string& window) {
        if (events_.menu_activated) events_.menu_activated(item, window);
    }

    // Main thread: the user opens a finished download, or shows it in its folder.
    Result<void> open_download(const std::string& file_url) {
        return events_.open_file_url(file_url, nullptr);
    }
    Result<void> reveal_download(const std::filesystem::path& file) {
        return events_.reveal_file(file);
    }

    // Main thread: the user ends dialog `index`, by its button or otherwise.
    void answer(std::size_t index, bool confirmed) {
        auto closed = std::move(dialog_closed_.at(index));
        dialog_closed_.at(index) = nullptr;
        closed(confirmed);
    }

  private:
    std::shared_ptr<Record> record_;
    FakePagePlatform platform_;
    std::map<std::string, FakeWindowPresenters*> presenters_; // kept by the core; main thread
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
