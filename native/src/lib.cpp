#include "lib.hpp"

#include "commands.hpp"
#include "definition_thread.hpp"
#include "main_window_entry.hpp"
#include "updates/gate.hpp"
#include "weft/app.hpp"
#include "weft/services/dialog.hpp"
#include "weft/services/opener.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tevlora {
namespace {

constexpr std::size_t definition_stack_size = 8 * 1024 * 1024;
constexpr int fatal_exit_status = 101;

[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(fatal_exit_status);
}

} // namespace

void run(const DefinitionBuilder& build_definition) {
    weft::Builder shell;
    shell.service(std::make_shared<weft::Opener>(weft::OpenerOptions{.handle_link_clicks = true}));
    shell.command_handler(handle_command);

    auto built = build_on_thread(definition_stack_size, build_definition);
    if (!built) stop("unable to create thread with 8MiB stack: " + built.error().message);
    auto& definition = *built;
    if (!definition)
        stop("error while creating the application definition: " + definition.error().message);

    auto main_window = withhold_main_window(*definition);
    if (!main_window) stop("missing main window configuration");

    shell.service(std::make_shared<weft::Dialogs>());
    shell.setup(
        [main_window = std::move(*main_window)](weft::App& app) mutable -> weft::Result<void> {
            updates::spawn_update_gate(app.handle(), std::move(main_window));
            return {};
        });

    weft::Error error = shell.run(std::move(*definition));
    stop("error while running the application: " + error.message);
}

} // namespace tevlora
