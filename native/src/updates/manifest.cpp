#include "updates/manifest.hpp"

#include "updates/manifest_decoder.hpp"
#include "updates/manifest_transfer.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tevlora::updates {
namespace {

std::expected<StartManifestTransfer*, ManifestError> open_module(const std::string& path) {
    if (path.empty())
        return std::unexpected(ManifestError{"the program's own path cannot be read"});
    // Local: the module's libcurl, OpenSSL and Asio stay out of the program's symbol scope.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(ManifestError{dlerror()});
    void* entry = dlsym(handle, manifest_transfer_entry);
    if (!entry) return std::unexpected(ManifestError{dlerror()});
    return reinterpret_cast<StartManifestTransfer*>(entry);
}

asio::awaitable<ManifestBody> receive_manifest_body(const ManifestTransfer& transfer) {
    auto start = load_manifest_transfer();
    if (!start) co_return std::unexpected(std::move(start.error()));
    auto executor = co_await asio::this_coro::executor;
    auto initiation = [&transfer, &executor, start = *start](auto handler) {
        // The coroutine resumes exactly once, on its own executor, which counts the transfer as
        // outstanding work until then.
        auto resume_on = asio::prefer(asio::get_associated_executor(handler, executor),
                                      asio::execution::outstanding_work.tracked);
        start(transfer, [handler = std::move(handler),
                         resume_on = std::move(resume_on)](ManifestBody body) mutable {
            auto target = resume_on;
            asio::post(target, [handler = std::move(handler), body = std::move(body)]() mutable {
                std::move(handler)(std::move(body));
            });
        });
    };
    // Built in statements of their own: GCC 12 mishandles temporaries that live across a
    // co_await in the same full-expression.
    auto completion = asio::async_initiate<const asio::use_awaitable_t<>&, void(ManifestBody)>(
        std::move(initiation), asio::use_awaitable);
    co_return co_await std::move(completion);
}

} // namespace

std::string manifest_transfer_path() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path().parent_path() / "lib" / "tevlora" / "modules" /
           manifest_transfer_module;
}

std::expected<StartManifestTransfer*, ManifestError>
load_manifest_transfer(const std::string& path) {
    // Loaded once; the module stays loaded until the process ends.
    static const std::string first_path = path;
    static const auto first = open_module(path);
    if (path == first_path) return first;
    return open_module(path);
}

asio::awaitable<ManifestResult> fetch_latest_release(UpdateSource source, std::string proxy) {
    const ManifestTransfer transfer{
        .url = source.manifest_url(),
        .ca_file = source.ca_file,
        .proxy = std::move(proxy),
        .timeout = source.timeout,
    };
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto receive = receive_manifest_body(transfer);
    auto body = co_await std::move(receive);
    if (!body) co_return std::unexpected(std::move(body.error()));
    co_return read_manifest(*body);
}

} // namespace tevlora::updates
