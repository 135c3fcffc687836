// The update gate, the whole of a start's story after the event loop is ready: await the
// manifest check, compare versions, then either put up the upgrade prompt or open the main
// window.
#include "updates/gate.hpp"

#include "await_completion.hpp"
#include "runtime.hpp"
#include "updates/manifest_proxy.hpp"
#include "updates/update_check.hpp"
#include "updates/upgrade_prompt.hpp"
#include "weft/startup_marks.hpp"

#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

namespace tevlora::updates {

namespace {

using Clock = std::chrono::steady_clock;
using LookupOutcome = std::optional<weft::ProxyAnswer>;

// The outcome of the proxy lookup, delivered once: by the desktop's answer or by the deadline,
// whichever comes first.
class ProxyRace {
  public:
    explicit ProxyRace(Completion<LookupOutcome> done) : done_(std::move(done)) {}

    // Nothing for a lookup that was still unanswered at the deadline.
    void finish(LookupOutcome answer) {
        if (settled_.exchange(true)) return;
        auto done = std::move(done_);
        done(std::move(answer));
    }

  private:
    std::atomic<bool> settled_{false};
    Completion<LookupOutcome> done_;
};

// Asks the desktop for the proxy of `url`. Resumes on the awaiting coroutine's executor with
// the answer, or with nothing at `deadline`.
asio::awaitable<LookupOutcome> look_up_proxy(const ProxyLookup& lookup, const std::string& url,
                                             Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto answered = await_completion<LookupOutcome>([&](Completion<LookupOutcome> done) {
        auto race = std::make_shared<ProxyRace>(std::move(done));
        // The timer is only touched on its strand.
        auto strand = asio::make_strand(executor);
        auto timer = std::make_shared<asio::steady_timer>(strand, deadline);
        asio::dispatch(strand, [timer, race] {
            timer->async_wait([timer, race](asio::error_code ec) {
                if (!ec) race->finish(std::nullopt);
            });
        });
        lookup(url, [strand, timer, race](weft::ProxyAnswer answer) {
            race->finish(std::move(answer));
            asio::post(strand, [timer] { timer->cancel(); });
        });
    });
    co_return co_await std::move(answered);
}

} // namespace

ProxyLookup proxy_lookup_through(weft::AppHandle app) {
    return [app = std::move(app)](const std::string& url, weft::ProxyLookupDone done) {
        app.lookup_proxy(url, std::move(done));
    };
}

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source) {
    auto check = PendingCheck::start(proxy_lookup_through(app), source);
    spawn_update_gate(std::move(app), std::move(main_window), std::move(source), std::move(check));
}

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source,
                       std::shared_ptr<PendingCheck> check) {
    auto task = run_update_gate(app, main_window, std::move(source), std::move(check));
    spawn_gate_task(std::move(app), std::move(main_window), std::move(task));
}

void spawn_gate_task(weft::AppHandle app, weft::WindowEntry main_window,
                     asio::awaitable<void> task) {
    asio::co_spawn(
        runtime(), std::move(task),
        [app = std::move(app), main_window = std::move(main_window)](std::exception_ptr escaped) {
            if (escaped) open_main_window(app, main_window);
        });
}

asio::awaitable<void> run_update_gate(weft::AppHandle app, weft::WindowEntry main_window,
                                      UpdateSource source, std::shared_ptr<PendingCheck> check) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto outcome = check->outcome();
    ManifestResult latest = co_await std::move(outcome);
    weft::mark_startup("gate has the outcome");
    pass_update_gate(app, main_window, source, latest);
}

asio::awaitable<ManifestResult> check_for_update(weft::AppHandle app, UpdateSource source) {
    auto check = check_for_update(proxy_lookup_through(std::move(app)), std::move(source));
    co_return co_await std::move(check);
}

asio::awaitable<ManifestResult> check_for_update(ProxyLookup lookup, UpdateSource source) {
    const auto deadline = Clock::now() + source.timeout;
    const std::string url = source.manifest_url();
    auto lookup_done = look_up_proxy(lookup, url, deadline);
    LookupOutcome answer = co_await std::move(lookup_done);
    weft::mark_startup("proxy settings read");
    if (!answer)
        co_return std::unexpected(ManifestError{"the proxy settings gave no answer in time"});
    // What is left of the limit; the fetch refuses to start with none.
    source.timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    auto fetch = fetch_latest_release(std::move(source), manifest_proxy(*answer));
    co_return co_await std::move(fetch);
}

void pass_update_gate(const weft::AppHandle& app, const weft::WindowEntry& main_window,
                      const UpdateSource& source, const ManifestResult& latest) {
    if (!latest) {
        // The gate fails open: the failure is dropped unseen.
        open_main_window(app, main_window);
        return;
    }
    const weft::Version& running = app.package_info().version;
    if (is_upgrade_required(latest->version, running)) {
        show_upgrade_prompt(app, source, latest->version, running, latest->notes);
        return;
    }
    open_main_window(app, main_window);
}

bool is_upgrade_required(const weft::Version& latest, const weft::Version& running) {
    return weft::compare_precedence(latest, running) > 0;
}

void open_main_window(const weft::AppHandle& app, const weft::WindowEntry& main_window) {
    auto created = app.create_window(main_window);
    if (created) return;
    std::fprintf(stderr, "Failed to open the main window: %s\n", created.error().message.c_str());
    std::fflush(stderr);
    app.exit(1);
}

} // namespace tevlora::updates
