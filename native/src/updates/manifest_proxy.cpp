/*
 * Translates the desktop's proxy URIs into the proxy strings libcurl takes: one function converts
 * a single URI, the other walks the answer and stops at the first that converts.
 */
#include "updates/manifest_proxy.hpp"

#include <array>
#include <utility>

namespace tevlora::updates {

std::optional<std::string> curl_proxy(std::string_view desktop_proxy) {
    const auto separator = desktop_proxy.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string_view kind = desktop_proxy.substr(0, separator);
    const std::string_view rest = desktop_proxy.substr(separator);
    if (kind == "direct") return std::string();
    if (rest.size() == 3) return std::nullopt; // no host
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kinds{{
        {"http", "http"},
        {"https", "https"},
        {"socks", "socks5h"},
        {"socks5", "socks5h"},
        {"socks4a", "socks4a"},
        {"socks4", "socks4"},
    }};
    for (const auto& [desktop, curl] : kinds)
        if (kind == desktop) return std::string(curl) + std::string(rest);
    return std::nullopt;
}

std::string manifest_proxy(const weft::ProxyAnswer& answer) {
    if (!answer) return {};
    for (const auto& proxy : *answer)
        if (auto usable = curl_proxy(proxy)) return std::move(*usable);
    return {};
}

} // namespace tevlora::updates
