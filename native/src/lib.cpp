#include "lib.hpp"

#include "commands.hpp"
#include "definition_thread.hpp"
#include "fatal.hpp"
#include "main_window_entry.hpp"
#include "runtime.hpp"
#include "updates/gate.hpp"
#include "weft/app.hpp"
#include "weft/gtk_backend.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"

#include <asio/post.hpp>
#include <string>

namespace tevlora {
namespace {

// The definition is built on a thread with a stack of its own size, whatever the main
// thread's limit is.
constexpr std::size_t definition_stack_size = 8 * 1024 * 1024;

} // namespace

void run(const DefinitionBuilder& build_definition) {
    weft::Builder shell;
    shell.backend(weft::make_gtk_backend);
    shell.service(std::make_shared<weft::Opener>(weft::OpenerOptions{.handle_link_clicks = true}));
    shell.command_handler(handle_command);
    // Threads: the main loop, and the background task runtime for everything else.
    shell.executor([](std::function<void()> work) { asio::post(runtime(), std::move(work)); });

    auto built = build_on_thread(definition_stack_size, build_definition);
    if (!built) fatal("unable to create thread with 8MiB stack: " + built.error().message);
    auto& definition = *built;
    if (!definition)
        fatal("error while creating the application definition: " + definition.error().message);

    auto main_window = withhold_main_window(*definition);
    if (!main_window) fatal("missing main window configuration");

    shell.service(std::make_shared<weft::Dialogs>());
    shell.setup([main_window = std::move(*main_window), source = updates::compiled_update_source()](
                    weft::App& app) mutable -> weft::Result<void> {
        updates::spawn_update_gate(app.handle(), std::move(main_window), std::move(source));
        return {};
    });

    weft::Error error = shell.run(std::move(*definition));
    fatal("error while running the application: " + error.message);
}

} // namespace tevlora
