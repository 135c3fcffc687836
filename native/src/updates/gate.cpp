// The update gate, the whole of a start's story after the event loop is ready: fetch the
// manifest, compare versions, then either put up the upgrade prompt or open the main window.
#include "updates/gate.hpp"

#include "runtime.hpp"
#include "updates/manifest_proxy.hpp"
#include "updates/upgrade_prompt.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

namespace tevlora::updates {

namespace {

using Clock = std::chrono::steady_clock;

// The outcome of the proxy lookup, delivered once: by the desktop's answer or by the deadline,
// whichever comes first.
class ProxyLookup {
  public:
    using Done = std::move_only_function<void(std::optional<weft::ProxyAnswer>)>;

    explicit ProxyLookup(Done done) : done_(std::move(done)) {}

    // Nothing for a lookup that was still unanswered at the deadline.
    void finish(std::optional<weft::ProxyAnswer> answer) {
        Done done;
        {
            std::lock_guard lock(mutex_);
            done = std::move(done_);
            done_ = nullptr;
        }
        if (done) done(std::move(answer));
    }

  private:
    std::mutex mutex_;
    Done done_;
};

// Asks the desktop for the proxy of `url` through the app handle; the answer comes from the
// main thread. Resumes on the awaiting coroutine's executor with the answer, or with nothing
// at `deadline`.
asio::awaitable<std::optional<weft::ProxyAnswer>>
look_up_proxy(const weft::AppHandle& app, const std::string& url, Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto initiation = [&app, &url, &executor, deadline](auto handler) {
        auto resume_on = asio::prefer(asio::get_associated_executor(handler, executor),
                                      asio::execution::outstanding_work.tracked);
        auto lookup = std::make_shared<ProxyLookup>(
            [handler = std::move(handler),
             resume_on = std::move(resume_on)](std::optional<weft::ProxyAnswer> answer) mutable {
                auto target = resume_on;
                asio::post(target,
                           [handler = std::move(handler), answer = std::move(answer)]() mutable {
                               std::move(handler)(std::move(answer));
                           });
            });
        // The timer is only touched on its strand.
        auto strand = asio::make_strand(executor);
        auto timer = std::make_shared<asio::steady_timer>(strand, deadline);
        asio::dispatch(strand, [timer, lookup] {
            timer->async_wait([timer, lookup](asio::error_code ec) {
                if (!ec) lookup->finish(std::nullopt);
            });
        });
        app.lookup_proxy(url, [strand, timer, lookup](weft::ProxyAnswer answer) {
            lookup->finish(std::move(answer));
            asio::post(strand, [timer] { timer->cancel(); });
        });
    };
    // Built in statements of their own: GCC 12 mishandles temporaries that live across a
    // co_await in the same full-expression.
    auto completion = asio::async_initiate<const asio::use_awaitable_t<>&,
                                           void(std::optional<weft::ProxyAnswer>)>(
        std::move(initiation), asio::use_awaitable);
    co_return co_await std::move(completion);
}

} // namespace

void spawn_update_gate(weft::AppHandle app, weft::WindowEntry main_window, UpdateSource source) {
    auto task = run_update_gate(app, main_window, std::move(source));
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
                                      UpdateSource source) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto check = check_for_update(app, source);
    ManifestResult latest = co_await std::move(check);
    pass_update_gate(app, main_window, source, latest);
}

asio::awaitable<ManifestResult> check_for_update(weft::AppHandle app, UpdateSource source) {
    const auto deadline = Clock::now() + source.timeout;
    const std::string url = source.manifest_url();
    auto lookup = look_up_proxy(app, url, deadline);
    std::optional<weft::ProxyAnswer> answer = co_await std::move(lookup);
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
