#pragma once

#include "weft/chrome_presenter.hpp"
#include "weft/definition.hpp"
#include "weft/error.hpp"
#include "weft/instance.hpp"
#include "weft/message_dialog.hpp"
#include "weft/page_bridge.hpp"
#include "weft/window_events.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace weft {

// How a hand-off to the desktop ended: the handler was started, or it failed or did not answer
// in time.
using LaunchDone = std::function<void(Result<void> outcome)>;

// What the core needs from a platform: an event loop on the main thread, a way to post work to
// it from any thread, windows with a web view each, message dialogs and the desktop's default
// handlers for URLs and files.
class Backend {
  public:
    struct Events {
        // Main thread: window `label` and its web view are gone.
        std::function<void(const std::string& label)> window_closed;
        // Main thread: something happened to window `label` that its pages may listen for. The
        // backend reports what the window system says; the core drops what is no news.
        std::function<void(const std::string& label, const WindowEvent& event)> window_event;
        // Main thread: the web view of window `label` committed a new document. What the old
        // document listened for is forgotten, so nothing meant for it reaches the new one.
        std::function<void(const std::string& label)> page_replaced;
        // Main thread: a page sent a request to the command bridge's transport.
        std::function<void(BridgeRequest request, BridgeResponder respond)> bridge_request;
        // Main thread: a page sent a call through the channel to the web processes.
        std::function<void(BridgeMessage message, BridgeResponder respond)> bridge_message;
        // Main thread: the user asked to open a downloaded file ("file://" URL) or to show it
        // in the file manager. Answered through the link-opening service, with its checks; an
        // opening that started tells `done` how it ended, as open_url does.
        std::function<Result<void>(const std::string& file_url, LaunchDone done)> open_file_url;
        std::function<Result<void>(const std::filesystem::path& file)> reveal_file;
        // Main thread: the user activated the shown menu item whose entry key is `item`, in the
        // window `window` ("" when the menu belongs to no window).
        std::function<void(std::uint64_t item, const std::string& window)> menu_activated;
        // Main thread: another start of the application asked this instance to show itself.
        // The backend answers that start once this returns.
        std::function<void()> present_requested;
    };

    virtual ~Backend() = default;

    // Connects to the display. Fails when the platform is unusable. Touches no data of the
    // application: a start that hands over to another instance goes no further.
    virtual Result<void> init(const AppDefinition& definition,
                              std::vector<std::string> page_scripts, Events events) = 0;

    // Main thread, once, before any window: prepares the engine on the application's data
    // folder (its browsing data, the form store, the site permissions).
    virtual Result<void> start_engine() { return {}; }

    // The instance decision's steps. Each is called from the decision's own thread, before
    // start_engine and while the main thread starts the display, and may wait on other
    // processes, each within its bound; the main thread never waits for them.

    // Asks the session bus for the application's name (`app_id`), not queued behind its
    // owner, and offers there the interface through which later starts ask this one to show
    // itself (`Events::present_requested`, on the main thread). Answers within `bound`; a
    // platform without a session bus answers no_bus.
    virtual NameClaim claim_name(const std::string& app_id, std::chrono::milliseconds bound) {
        (void)app_id;
        (void)bound;
        return NameClaim::no_bus;
    }

    // Takes the instance lock in the data folder of the application `app_id` without waiting; this
    // process keeps it until it ends.
    virtual FolderLock lock_data_folder(const std::string& app_id) {
        (void)app_id;
        return FolderLock::unavailable;
    }

    // Asks the process that owns the application's name to show its windows; answers within
    // `bound`.
    virtual PresentReply ask_owner_to_present(const std::string& app_id,
                                              std::chrono::milliseconds bound) {
        (void)app_id;
        (void)bound;
        return PresentReply::gone;
    }

    // Main thread: brings window `label` to the front and gives it the focus, as far as the
    // window system lets a program.
    virtual void present_window(const std::string& label) { (void)label; }

    // Main thread: brings the open message dialogs to the front; false when none is open.
    virtual bool present_dialogs() { return false; }

    // Runs the event loop, calling `ready` once at its first iteration. Returns the exit code
    // passed to quit().
    virtual int run(std::function<void()> ready) = 0;

    // Thread-safe: queues `work` for the main thread.
    virtual void post(std::function<void()> work) = 0;

    // Main thread only.
    virtual Result<void> create_window(const WindowEntry& entry) = 0;
    // Main thread, once create_window has made window `label`: the presenters of its chrome,
    // which the core attaches its journeys to; null for a window that has none (gone already).
    virtual std::unique_ptr<WindowPresenters> window_presenters(const std::string& label) = 0;
    virtual void quit(int code) = 0;

    // What the bridge's built-in services use of the platform; null where there is none.
    virtual PagePlatform* page_platform() { return nullptr; }

    // Main thread: puts up a message dialog with no owner window and returns at once. `closed`
    // runs on the main thread when the dialog ends, with true only when it ended by its button.
    // A dialog still open when the event loop ends is destroyed without calling `closed`.
    virtual void show_message(const MessageDialog& dialog,
                              std::function<void(bool confirmed)> closed) = 0;

    // Any thread: hands an absolute URL to the desktop's default handler for its scheme without
    // waiting for the handler. Fails at once when nothing on the desktop takes the URL;
    // otherwise `done` (which may be empty) runs once, on the main thread, when the handler has
    // been started, the hand-off failed, or the desktop did not answer within the platform's
    // bound. The main thread never waits on the handler.
    virtual Result<void> open_url(const std::string& url, LaunchDone done) = 0;

    // Any thread: shows an existing file or folder (absolute path) in the file manager, or
    // opens the folder that holds it.
    virtual Result<void> reveal_path(const std::filesystem::path& path) = 0;
};

} // namespace weft
