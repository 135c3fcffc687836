#include "core/bridge/page_scripts.hpp"
#include "core/handle_access.hpp"
#include "weft/services/dialog.hpp"

#include <cstdio>
#include <cstdlib>

namespace weft {

std::vector<std::string> Dialogs::page_scripts() const {
    return {bridge::dialog_script()};
}

void Dialogs::setup(const AppHandle& app) {
    app_ = detail::HandleAccess::state(app);
}

void Dialogs::show(MessageDialog dialog, DialogDone on_done) {
    auto state = app_.lock();
    if (!state) {
        std::fprintf(stderr, "weft: dialog shown outside a running application\n");
        std::abort();
    }

    // The completion goes to the executor, so it never runs on (or blocks) the main thread. A
    // dialog still open when the loop ends drops `closed`, and with it `on_done`, uncalled.
    state->backend->post(
        [state, dialog = std::move(dialog), on_done = std::move(on_done)]() mutable {
            state->backend->show_message(
                dialog, [executor = state->executor, on_done = std::move(on_done)](bool confirmed) {
                    executor([on_done, confirmed] { on_done(confirmed); });
                });
        });
}

} // namespace weft
