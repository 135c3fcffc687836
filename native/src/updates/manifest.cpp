#include "updates/manifest.hpp"

#include "build_settings.hpp"
#include "updates/manifest_decoder.hpp"
#include "updates/manifest_exchange.hpp"

#include <utility>

namespace tevlora::updates {

ManifestSource compiled_manifest_source() {
    ManifestSource source;
    source.url = "https://" + std::string(build_settings::update_host) + std::string(MANIFEST_PATH);
    source.ca_file = std::string(build_settings::update_ca_file);
    return source;
}

asio::awaitable<ManifestResult> fetch_manifest(ManifestSource source) {
    auto receive = receive_manifest_body(source);
    auto body = co_await std::move(receive);
    if (!body) co_return std::unexpected(std::move(body.error()));
    co_return read_manifest(*body);
}

asio::awaitable<ManifestResult> fetch_latest_release() {
    // Not a temporary inside the co_await: GCC 12 mishandles those.
    auto fetch = fetch_manifest(compiled_manifest_source());
    co_return co_await std::move(fetch);
}

} // namespace tevlora::updates
