#include "updates/manifest.hpp"

#include "updates/manifest_decoder.hpp"
#include "updates/manifest_exchange.hpp"

#include <utility>

namespace tevlora::updates {

asio::awaitable<ManifestResult> fetch_latest_release(UpdateSource source) {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto receive = receive_manifest_body(source);
    auto body = co_await std::move(receive);
    if (!body) co_return std::unexpected(std::move(body.error()));
    co_return read_manifest(*body);
}

} // namespace tevlora::updates
