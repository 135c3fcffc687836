#include "weft/services/dialog.hpp"

#include "core/bridge/page_scripts.hpp"
#include "core/handle_access.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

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

    auto answer = std::make_shared<std::promise<bool>>();
    std::thread waiter([outcome = answer->get_future(), on_done = std::move(on_done)]() mutable {
        bool confirmed = false;
        try {
            confirmed = outcome.get();
        } catch (const std::future_error&) {
            return; // the application ended with the dialog open
        }
        on_done(confirmed);
    });
    waiter.detach();

    state->backend->post([state, dialog = std::move(dialog), answer = std::move(answer)]() mutable {
        state->backend->show_message(
            dialog, [answer = std::move(answer)](bool confirmed) { answer->set_value(confirmed); });
    });
}

} // namespace weft
