#pragma once

#include "weft/command.hpp"
#include "weft/completion.hpp"
#include "weft/definition.hpp"
#include "weft/error.hpp"
#include "weft/instance.hpp"
#include "weft/service.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace weft {

namespace detail {
class AppState;
struct HandleAccess;
} // namespace detail

class Backend;

// A cloneable reference to the running application, usable from any thread. Requests that
// touch windows are carried over to the main thread.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

    const AppDefinition& definition() const;
    const AppIdentity& package_info() const;

    // The registered service of type S, or null.
    template <class S> std::shared_ptr<S> service() const {
        for (const auto& registered : services())
            if (auto typed = std::dynamic_pointer_cast<S>(registered)) return typed;
        return nullptr;
    }

    // Builds and creates a window from the entry on the main thread. Called on the main thread,
    // the outcome is in when this returns; from another thread, the main thread completes it
    // soon, and the caller goes on meanwhile.
    Completion<Result<void>> create_window(const WindowEntry& entry) const;

    // Ends the event loop; the process exits with `code`. From any thread.
    void exit(int code) const;

    // Runs `work` on the main thread, soon. From any thread.
    void run_on_main_thread(std::function<void()> work) const;

  private:
    friend struct detail::HandleAccess;
    const std::vector<std::shared_ptr<Service>>& services() const;
    std::shared_ptr<detail::AppState> state_;
};

// The application while it runs, as the start-up hook sees it.
class App {
  public:
    explicit App(AppHandle handle) : handle_(std::move(handle)) {}
    AppHandle handle() const { return handle_; }

  private:
    AppHandle handle_;
};

using SetupHook = std::function<Result<void>(App&)>;
using BackendFactory = std::function<std::unique_ptr<Backend>()>;

// Runs work off the main thread, soon; from any thread. The shell's services hand it what must
// not block the event loop, such as a dialog's completion handler.
using Executor = std::function<void(std::function<void()>)>;

// The shell's configuration. A fresh builder has no backend, services, command handler or hook.
class Builder {
  public:
    Builder& service(std::shared_ptr<Service> service);
    Builder& command_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);

    // The platform backend: make_gtk_backend (weft/gtk_backend.hpp) for programs, a fake for
    // tests of the shell's own logic. Required.
    Builder& backend(BackendFactory factory);

    // The one executor for background work, typically the program's task runtime. Without one
    // the shell runs that work in order on one thread of its own.
    Builder& executor(Executor executor);

    // One instance per user and data folder. Before the engine touches the data folder, the
    // application asks, on a thread of its own beside the display's set-up, whether it is that
    // instance: the desktop's session bus decides (the definition's identifier is the
    // application's name there), and where there is no bus, a lock in the data folder. A start
    // that finds another instance asks it to show its windows and ends with status 0, or, when
    // it does not answer within the bound, tells the user and ends with status 1; it starts no
    // engine, builds no window and calls neither `sole` nor the hook. This instance then shows
    // itself when later starts ask. `sole` runs once this process is known to be the instance,
    // first of all and on the deciding thread: the program starts there what only the instance
    // may do and what should run beside the set-up.
    Builder& one_instance(std::function<void()> sole, InstanceBounds bounds = {});

    // Builds the application and runs its event loop on the calling thread. At the loop's
    // first ready event it creates the windows whose `create_at_start` is true, then calls the
    // hook. When the loop ends the process exits with the loop's code, so this returns only
    // when building the application, creating a start window or the hook fails; the caller
    // decides how the process then ends.
    Error run(AppDefinition definition);

    // As run(), but returns the loop's exit code instead of ending the process.
    Result<int> run_until_exit(AppDefinition definition);

  private:
    std::vector<std::shared_ptr<Service>> services_;
    CommandHandler command_handler_;
    SetupHook setup_;
    BackendFactory backend_;
    Executor executor_;
    bool one_instance_ = false;
    std::function<void()> sole_;
    InstanceBounds instance_bounds_;
};

} // namespace weft
