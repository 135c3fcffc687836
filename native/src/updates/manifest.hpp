#pragma once

#include "weft/semver.hpp"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tevlora::updates {

inline constexpr std::string_view MANIFEST_PATH = "/latest.json";
// One limit for the whole exchange, from sending the request to the end of the body.
inline constexpr std::chrono::milliseconds MANIFEST_TIMEOUT = std::chrono::seconds(10);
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

// Why the manifest could not be had. The caller may drop it unread.
struct ManifestError {
    std::string message; // display text
};

using ManifestResult = std::expected<LatestRelease, ManifestError>;

// Where the manifest is fetched from.
struct ManifestSource {
    std::string url;     // https://host[:port]/latest.json
    std::string ca_file; // CA bundle to trust instead of the system store; empty: system store
    std::chrono::milliseconds timeout = MANIFEST_TIMEOUT;
};

// The source fixed when the program was built: the update host, MANIFEST_PATH, the CA file.
ManifestSource compiled_manifest_source();

// One GET of the manifest, decoded and with its version parsed. Waits on the network without
// holding a thread; resumes on the awaiting coroutine's executor. Every failure is a value.
asio::awaitable<ManifestResult> fetch_manifest(ManifestSource source);

// fetch_manifest with the compiled-in source.
asio::awaitable<ManifestResult> fetch_latest_release();

} // namespace tevlora::updates
