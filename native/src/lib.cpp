#include "lib.hpp"

#include "commands.hpp"
#include "definition_thread.hpp"
#include "fatal.hpp"
#include "main_window_entry.hpp"
#include "runtime.hpp"
#include "updates/gate.hpp"
#include "updates/update_check.hpp"
#include "weft/app.hpp"
#include "weft/gtk_backend.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"
#include "weft/startup_marks.hpp"

#include <asio/post.hpp>
#include <string>

namespace tevlora {
namespace {

// The definition is built on a thread with a stack of its own size, whatever the main
// thread's limit is.
constexpr std::size_t definition_stack_size = 8 * 1024 * 1024;

// The desktop's proxy settings, read through the backend's proxy query on a worker of the
// runtime: the query answers on the asking thread, before the event loop runs or while it runs.
updates::ProxyLookup desktop_proxy() {
    return [](const std::string& url, weft::ProxyLookupDone done) {
        asio::post(runtime(),
                   [url, done = std::move(done)] { done(weft::lookup_desktop_proxy(url)); });
    };
}

} // namespace

void run(const DefinitionBuilder& build_definition) {
    weft::mark_startup("entry");
    weft::Builder shell;
    shell.backend(weft::make_gtk_backend);
    shell.service(std::make_shared<weft::Opener>(weft::OpenerOptions{.handle_link_clicks = true}));
    shell.command_handler(handle_command);
    // Threads: the main loop, and the background task runtime for everything else.
    shell.executor([](std::function<void()> work) { asio::post(runtime(), std::move(work)); });

    auto definition = build_on_thread(definition_stack_size, build_definition);
    if (!definition) fatal(definition.error().message);

    weft::mark_startup("definition built");

    auto main_window = withhold_main_window(*definition);
    if (!main_window) fatal("missing main window configuration");

    // One program, one window: the shell asks, on a thread of its own beside GTK's start,
    // whether another instance runs for this user and data folder. A second start hands over to
    // it and ends there: it checks for no update and touches no data of the first. In the one
    // instance the update check's exchange starts as soon as that is known, and runs beside the
    // set-up of GTK and the engine; it only fetches. The start-up hook then starts the gate,
    // which decides once the outcome is in: nothing is shown before that. The desktop's proxy
    // resolver is set up here, on the main thread, before GTK's start.
    auto source = std::make_shared<updates::UpdateSource>(updates::compiled_update_source());
    weft::Completion<updates::ManifestResult> check;
    weft::prepare_desktop_proxy();
    shell.one_instance(
        [source, check] { updates::start_update_check(desktop_proxy(), *source, check); });

    shell.service(std::make_shared<weft::Dialogs>());
    shell.setup([main_window = std::move(*main_window), source,
                 check](weft::App& app) mutable -> weft::Result<void> {
        weft::mark_startup("start-up hook");
        updates::spawn_update_gate(app.handle(), std::move(main_window), *source, check);
        return {};
    });

    weft::Error error = shell.run(std::move(*definition));
    fatal("error while running the application: " + error.message);
}

} // namespace tevlora
