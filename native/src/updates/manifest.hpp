#pragma once

#include "updates/update_source.hpp"
#include "weft/error.hpp"
#include "weft/semver.hpp"

#include <asio/awaitable.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace tevlora::updates {

inline constexpr std::size_t MAX_MANIFEST_BYTES = 32768;

// The update manifest as decoded; the version is not parsed yet.
struct Release {
    std::string version;
    std::optional<std::string> notes;

    bool operator==(const Release&) const = default;
};

// What the gate learns from the update host.
struct LatestRelease {
    weft::Version version;
    std::optional<std::string> notes;
};

// The release, or why the manifest could not be had: the manifest is malformed
// (invalid_input), the update host or the network did not deliver it (unavailable), its body
// is larger than MAX_MANIFEST_BYTES (too_large), or the program could not run the transfer
// (system). The gate drops it unread.
using ManifestResult = weft::Result<LatestRelease>;

// One GET of the source's manifest within the source's time limit, decoded and with its version
// parsed. `proxy` is libcurl's proxy setting (manifest_proxy.hpp); empty for a direct
// connection. Loads the manifest transfer module on first use; a module that cannot be loaded
// is a failure like any other. Waits on the network without holding a thread; resumes on the
// awaiting coroutine's executor. Every failure is a value.
asio::awaitable<ManifestResult> fetch_latest_release(UpdateSource source, std::string proxy = {});

} // namespace tevlora::updates
