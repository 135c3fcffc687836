#include "weft/app.hpp"

#include "app_state.hpp"
#include "bridge/bridge.hpp"
#include "bridge/transport.hpp"
#include "instance.hpp"
#include "weft/startup_marks.hpp"
#include "worker.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace weft {

using detail::AppState;

const AppDefinition& AppHandle::definition() const {
    return state_->definition;
}

const AppIdentity& AppHandle::package_info() const {
    return state_->definition.identity;
}

const std::vector<std::shared_ptr<Service>>& AppHandle::services() const {
    return state_->services;
}

static Result<void> create_window_on_main_thread(AppState& state, const WindowEntry& entry) {
    mark_startup("window creation on the main thread");
    auto created = state.backend->create_window(entry);
    mark_startup("window created");
    if (created) {
        ++state.open_windows;
        state.window_order.push_back(entry.label);
        // The window's chrome: the journeys its kind of window has, on the backend's presenters.
        if (auto presenters = state.backend->window_presenters(entry.label))
            state.window_journeys.try_emplace(entry.label, chrome::chrome_for_entry(entry),
                                              std::move(presenters));
        if (state.bridge) state.bridge->window_opened(entry.label);
    }
    return created;
}

Completion<Result<void>> AppHandle::create_window(const WindowEntry& entry) const {
    Completion<Result<void>> outcome;
    if (state_->on_main_thread()) {
        outcome.complete(create_window_on_main_thread(*state_, entry));
        return outcome;
    }
    state_->backend->post([state = state_, entry, outcome] {
        outcome.complete(create_window_on_main_thread(*state, entry));
    });
    return outcome;
}

void AppHandle::exit(int code) const {
    if (!state_->loop_running) {
        // Nothing can deliver the request: end the process directly.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    state_->backend->post([state = state_, code] { state->backend->quit(code); });
}

void AppHandle::run_on_main_thread(std::function<void()> work) const {
    state_->backend->post(std::move(work));
}

Builder& Builder::service(std::shared_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
    command_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::backend(BackendFactory factory) {
    backend_ = std::move(factory);
    return *this;
}

Builder& Builder::executor(Executor executor) {
    executor_ = std::move(executor);
    return *this;
}

Builder& Builder::one_instance(std::function<void()> sole, InstanceBounds bounds) {
    one_instance_ = true;
    sole_ = std::move(sole);
    instance_bounds_ = bounds;
    return *this;
}

Result<int> Builder::run_until_exit(AppDefinition definition) {
    auto state = std::make_shared<AppState>();
    state->definition = std::move(definition);
    state->services = std::move(services_);
    state->command_handler = std::move(command_handler_);
    state->main_thread = std::this_thread::get_id();
    if (!backend_)
        return fail(ErrorKind::unavailable, "no backend: Builder::backend() was not called");
    state->backend = backend_();
    state->executor = executor_ ? std::move(executor_) : detail::worker_executor();

    std::vector<std::string> page_scripts;
    for (const auto& service : state->services)
        for (auto& script : service->page_scripts())
            page_scripts.push_back(std::move(script));

    Backend::Events events;
    // The loop ends with status 0 once the last window that existed is closed; before any
    // window exists it keeps running. The pages of the other windows hear of a closed window,
    // and what pages held in it goes with it.
    state->bridge = std::make_shared<bridge::Bridge>(state);
    events.window_closed = [raw = state.get()](const std::string& label) {
        raw->bridge->window_event(label, window_event::Destroyed{});
        raw->bridge->window_closed(label);
        std::erase(raw->window_order, label);
        raw->window_journeys.erase(label);
        if (raw->open_windows > 0 && --raw->open_windows == 0) raw->backend->quit(0);
    };
    // Page calls go through the permission check of the command bridge.
    events.bridge_request = [bridge = state->bridge](BridgeRequest request,
                                                     BridgeResponder respond) {
        bridge::answer_transport_request(bridge, std::move(request), std::move(respond));
    };
    events.bridge_message = [bridge = state->bridge](BridgeMessage message,
                                                     BridgeResponder respond) {
        bridge::answer_channel_call(bridge, std::move(message), std::move(respond));
    };
    events.menu_activated = [raw = state.get()](std::uint64_t item, const std::string& window) {
        raw->bridge->menu_activated(item, window);
    };
    // Window events reach the pages that listen for them through the bridge.
    events.window_event = [bridge = state->bridge](const std::string& label,
                                                   const WindowEvent& event) {
        bridge->window_event(label, event);
    };
    events.page_replaced = [bridge = state->bridge](const std::string& label) {
        bridge->page_replaced(label);
    };
    // A later start asked this instance to show itself.
    events.present_requested = [raw = state.get()] {
        auto choice = detail::choose_presented(raw->window_order);
        if (!choice.window.empty())
            raw->backend->present_window(choice.window);
        else
            raw->backend->present_dialogs();
    };
    // Downloaded files are opened and shown by the first service that carries out file actions
    // (the link-opening service), when there is one.
    auto file_actions = [raw = state.get()]() -> const FileActions* {
        for (const auto& service : raw->services)
            if (const FileActions* actions = service->file_actions()) return actions;
        return nullptr;
    };
    events.open_file_url = [file_actions](const std::string& url, LaunchDone done) -> Result<void> {
        if (const FileActions* actions = file_actions())
            return actions->open_file(url, std::move(done));
        return fail(ErrorKind::unavailable, "no link-opening service");
    };
    events.reveal_file = [file_actions](const std::filesystem::path& file) -> Result<void> {
        if (const FileActions* actions = file_actions()) return actions->reveal_file(file);
        return fail(ErrorKind::unavailable, "no link-opening service");
    };
    // The instance decision runs on a thread of its own from here, beside the display's set-up,
    // and the main loop learns of it through post(); the instance's `sole` runs on that thread
    // at once, so that what it starts runs beside the set-up too.
    // Set before the loop runs; shared with the thread, which may outlive a failed start.
    auto on_verdict = std::make_shared<std::function<void(detail::InstanceVerdict)>>();
    if (one_instance_) {
        std::thread([state, sole = std::move(sole_), bounds = instance_bounds_, on_verdict] {
            auto verdict =
                detail::decide_instance(*state->backend, state->definition.identifier, bounds);
            mark_startup("instance decided");
            if (verdict == detail::InstanceVerdict::sole && sole) sole();
            state->backend->post([on_verdict, verdict] {
                if (*on_verdict) (*on_verdict)(verdict);
            });
        }).detach();
    }

    mark_startup("backend init");
    WEFT_TRY(state->backend->init(state->definition, std::move(page_scripts), events));
    mark_startup("backend ready");

    AppHandle handle(state);
    for (const auto& service : state->services)
        service->setup(handle);

    // A failure at the first ready event ends the loop and is returned in place of its code:
    // the program, not the shell, decides what the process reports and how it ends.
    std::optional<Error> start_failure;
    auto stop_with = [&](Error error) {
        start_failure = std::move(error);
        state->backend->quit(0);
    };
    // The rest of the start, once this process may use the application's data: the engine,
    // the windows marked for creation, then the hook.
    auto start = [&] {
        if (auto started = state->backend->start_engine(); !started)
            return stop_with(started.error());
        mark_startup("engine started");
        for (const auto& entry : state->definition.windows) {
            if (!entry.create_at_start) continue;
            if (auto created = create_window_on_main_thread(*state, entry); !created)
                return stop_with(created.error());
        }
        if (!setup_) return;
        App app(handle);
        if (auto result = setup_(app); !result) stop_with(result.error());
    };
    // A start that is not the one instance goes no further than the verdict.
    *on_verdict = [&](detail::InstanceVerdict verdict) {
        if (verdict == detail::InstanceVerdict::sole) return start();
        auto ending = detail::instance_ending(verdict, state->definition.identity.name);
        if (!ending.tells_user) return state->backend->quit(ending.status);
        state->backend->show_message(ending.message, [raw = state.get(), ending](bool) {
            raw->backend->quit(ending.status);
        });
    };
    state->loop_running = true;
    int code = state->backend->run([&] {
        mark_startup("event loop ready");
        if (!one_instance_) start();
    });
    state->loop_running = false;
    state->window_journeys.clear(); // the windows are gone with the loop
    *on_verdict = nullptr;          // what it refers to ends here
    if (start_failure) return std::unexpected(*start_failure);
    return code;
}

Error Builder::run(AppDefinition definition) {
    auto code = run_until_exit(std::move(definition));
    if (!code) return code.error();
    std::fflush(nullptr);
    std::_Exit(*code);
}

} // namespace weft
