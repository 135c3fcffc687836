#include "updates/update_check.hpp"

#include "await_completion.hpp"
#include "runtime.hpp"
#include "updates/manifest_transfer.hpp"
#include "weft/startup_marks.hpp"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <exception>
#include <utility>

namespace tevlora::updates {

std::shared_ptr<PendingCheck> PendingCheck::start(ProxyLookup lookup, UpdateSource source) {
    auto check = std::make_shared<PendingCheck>();
    // The module (libcurl, OpenSSL and their set-up) loads while the desktop is asked for the
    // proxy; the fetch finds it loaded, or waits for the one load under way.
    asio::post(runtime(), [] {
        (void)load_manifest_transfer();
        weft::mark_startup("transfer module loaded");
    });
    asio::co_spawn(runtime(), check_for_update(std::move(lookup), std::move(source)),
                   [check](std::exception_ptr escaped, ManifestResult result) {
                       if (escaped)
                           result = std::unexpected(ManifestError{"the update check failed"});
                       weft::mark_startup("update check done");
                       check->settle(std::move(result));
                   });
    return check;
}

asio::awaitable<ManifestResult> PendingCheck::outcome() {
    auto settled = await_completion<ManifestResult>(
        [this](Completion<ManifestResult> done) { when_settled(std::move(done)); });
    co_return co_await std::move(settled);
}

// Whichever of the outcome and its awaiter comes second hands the one to the other, outside
// the lock.
void PendingCheck::settle(ManifestResult result) {
    Completion<ManifestResult> waiting;
    {
        std::lock_guard lock(mutex_);
        if (!waiting_) {
            result_ = std::move(result);
            return;
        }
        waiting = std::move(waiting_);
    }
    waiting(std::move(result));
}

void PendingCheck::when_settled(Completion<ManifestResult> done) {
    std::optional<ManifestResult> result;
    {
        std::lock_guard lock(mutex_);
        if (!result_) {
            waiting_ = std::move(done);
            return;
        }
        result = std::move(result_);
    }
    done(std::move(*result));
}

} // namespace tevlora::updates
