// The update check: what a start fetches before the gate decides. Asks the desktop for the
// manifest address's proxy and fetches the manifest that way, within one time limit.
#include "updates/update_check.hpp"

#include "await_completion.hpp"
#include "runtime.hpp"
#include "updates/manifest_proxy.hpp"
#include "updates/manifest_transfer.hpp"
#include "weft/startup_marks.hpp"

#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tevlora::updates {
namespace {

using Clock = std::chrono::steady_clock;
using LookupOutcome = std::optional<weft::ProxyAnswer>;

// Asks the desktop for the proxy of `url`. Resumes on the awaiting coroutine's executor with
// the answer, or with nothing at `deadline`, whichever comes first.
asio::awaitable<LookupOutcome> look_up_proxy(const ProxyLookup& lookup, const std::string& url,
                                             Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    weft::Completion<LookupOutcome> outcome;
    // The timer is only touched on its strand.
    auto strand = asio::make_strand(executor);
    auto timer = std::make_shared<asio::steady_timer>(strand, deadline);
    asio::dispatch(strand, [timer, outcome] {
        timer->async_wait([timer, outcome](asio::error_code ec) {
            if (!ec) outcome.complete(std::nullopt);
        });
    });
    lookup(url, [strand, timer, outcome](weft::ProxyAnswer answer) {
        outcome.complete(std::move(answer));
        asio::post(strand, [timer] { timer->cancel(); });
    });
    auto answered = await_completion(std::move(outcome));
    co_return co_await std::move(answered);
}

} // namespace

void start_update_check(ProxyLookup lookup, UpdateSource source,
                        weft::Completion<ManifestResult> outcome) {
    // The module (libcurl, OpenSSL and their set-up) loads while the desktop is asked for the
    // proxy; the fetch finds it loaded, or waits for the one load under way.
    asio::post(runtime(), [] {
        (void)load_manifest_transfer();
        weft::mark_startup("transfer module loaded");
    });
    asio::co_spawn(runtime(), check_for_update(std::move(lookup), std::move(source)),
                   [outcome](std::exception_ptr escaped, ManifestResult result) {
                       if (escaped)
                           result = weft::fail(weft::ErrorKind::system, "the update check failed");
                       weft::mark_startup("update check done");
                       outcome.complete(std::move(result));
                   });
}

asio::awaitable<ManifestResult> check_for_update(ProxyLookup lookup, UpdateSource source) {
    const auto deadline = Clock::now() + source.timeout;
    const std::string url = source.manifest_url();
    auto lookup_done = look_up_proxy(lookup, url, deadline);
    LookupOutcome answer = co_await std::move(lookup_done);
    weft::mark_startup("proxy settings read");
    if (!answer)
        co_return weft::fail(weft::ErrorKind::unavailable,
                             "the proxy settings gave no answer in time");
    // What is left of the limit; the fetch refuses to start with none.
    source.timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    auto fetch = fetch_latest_release(std::move(source), manifest_proxy(*answer));
    co_return co_await std::move(fetch);
}

} // namespace tevlora::updates
