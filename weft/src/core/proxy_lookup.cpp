/*
 * Posts the lookup through the backend; the closure's copy of `state_` keeps the state alive until
 * it runs.
 */
#include "app_state.hpp"
#include "weft/app.hpp"

namespace weft {

void AppHandle::lookup_proxy(std::string url, ProxyLookupDone done) const {
    state_->backend->post([state = state_, url = std::move(url), done = std::move(done)]() mutable {
        state->backend->lookup_proxy(url, std::move(done));
    });
}

} // namespace weft
