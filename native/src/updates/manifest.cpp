#include "updates/manifest.hpp"

#include "await_completion.hpp"
#include "updates/manifest_decoder.hpp"
#include "updates/manifest_transfer.hpp"

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace tevlora::updates {
namespace {

using ManifestBody = weft::Result<std::string>;

weft::Result<StartManifestTransfer*> open_module(const std::string& path) {
    if (path.empty())
        return weft::fail(weft::ErrorKind::system, "the program's own path cannot be read");
    // Local: the module's libcurl and OpenSSL stay out of the program's symbol scope.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return weft::fail(weft::ErrorKind::system, dlerror());
    void* entry = dlsym(handle, TEVLORA_MANIFEST_TRANSFER_ENTRY);
    if (!entry) return weft::fail(weft::ErrorKind::system, dlerror());
    return reinterpret_cast<StartManifestTransfer*>(entry);
}

// The module's kind of failure as the program's.
weft::ErrorKind kind_of(int failure) {
    switch (failure) {
    case TEVLORA_MANIFEST_TOO_LARGE:
        return weft::ErrorKind::too_large;
    case TEVLORA_MANIFEST_SYSTEM:
        return weft::ErrorKind::system;
    default:
        return weft::ErrorKind::unavailable;
    }
}

// The module's completion: hands the outcome, copied, to the awaiting side.
void on_transferred(void* context, const tevlora_manifest_outcome* outcome) {
    std::unique_ptr<weft::Completion<ManifestBody>> done(
        static_cast<weft::Completion<ManifestBody>*>(context));
    if (outcome->error)
        done->complete(weft::fail(kind_of(outcome->failure), outcome->error));
    else
        done->complete(std::string(outcome->body, outcome->body_size));
}

asio::awaitable<ManifestBody> receive_manifest_body(const UpdateSource& source,
                                                    const std::string& proxy) {
    // The time limit counts from here: loading the module on first use comes out of it.
    const auto deadline = std::chrono::steady_clock::now() + source.timeout;
    auto start = load_manifest_transfer();
    if (!start) co_return std::unexpected(std::move(start.error()));
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::string url = source.manifest_url();
    const tevlora_manifest_request request{
        .url = url.c_str(),
        .ca_file = source.ca_file.c_str(),
        .proxy = proxy.c_str(),
        .timeout_ms = static_cast<long>(left.count()),
        .max_body_bytes = MAX_MANIFEST_BYTES,
    };
    weft::Completion<ManifestBody> received;
    // The module owns its copy until its completion, which takes it back (on_transferred).
    auto context = std::make_unique<weft::Completion<ManifestBody>>(received);
    (**start)(&request, on_transferred, context.release());
    auto body = await_completion(std::move(received));
    co_return co_await std::move(body);
}

} // namespace

std::string manifest_transfer_path() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path().parent_path() / "lib" / "tevlora" / "modules" /
           TEVLORA_MANIFEST_TRANSFER_MODULE;
}

weft::Result<StartManifestTransfer*> load_manifest_transfer(const std::string& path) {
    // Loaded once; the module stays loaded until the process ends.
    static const std::string first_path = path;
    static const auto first = open_module(path);
    if (path == first_path) return first;
    return open_module(path);
}

asio::awaitable<ManifestResult> fetch_latest_release(UpdateSource source, std::string proxy) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto receive = receive_manifest_body(source, proxy);
    auto body = co_await std::move(receive);
    if (!body) co_return std::unexpected(std::move(body.error()));
    co_return read_manifest(*body);
}

} // namespace tevlora::updates
