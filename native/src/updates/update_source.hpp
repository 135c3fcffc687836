#pragma once

#include "weft/semver.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace tevlora::updates {

inline constexpr std::string_view MANIFEST_PATH = "/latest.json";
// One limit for the whole update check, from the proxy lookup to the end of the body.
inline constexpr std::chrono::milliseconds MANIFEST_TIMEOUT = std::chrono::seconds(10);

// Where the update gate looks for a newer version and where the installer is downloaded from.
// Built once at start-up from the settings fixed when the program was built, and passed down.
struct UpdateSource {
    std::string host{}; // host name, optionally with ":port"
    std::string manifest_path = std::string(MANIFEST_PATH);
    std::string installer_path = "/pelvax.exe";
    std::string ca_file{}; // CA bundle to trust instead of the system store; empty: system store
    std::chrono::milliseconds timeout = MANIFEST_TIMEOUT;

    // HTTPS, the host, the default port (unless the host names one), the manifest path.
    std::string manifest_url() const;

    // HTTPS, the host, the installer path, and the version's canonical text as the query "v",
    // not percent-encoded.
    std::string installer_url(const weft::Version& version) const;
};

// The source fixed when the program was built. The only reader of the update settings.
UpdateSource compiled_update_source();

} // namespace tevlora::updates
