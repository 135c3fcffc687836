#pragma once

#include <string_view>

namespace tevlora {

// True for an address the main window may load as the administration site: HTTPS, or plain
// HTTP on the loopback interface only (the local test and demo builds).
constexpr bool is_secure_admin_url(std::string_view url) {
    if (url.starts_with("https://")) return url.size() > 8;
    if (!url.starts_with("http://")) return false;
    const std::string_view rest = url.substr(7);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.starts_with("[::1]")) return host == "[::1]" || host.starts_with("[::1]:");
    host = host.substr(0, host.find(':'));
    return host == "127.0.0.1" || host == "localhost";
}

// True for an update host setting: a host name with an optional ":port", nothing else. The
// manifest and the installer are always fetched from it over HTTPS.
constexpr bool is_update_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (c == '/' || c == '?' || c == '#' || c == '@' || c == ' ' || c == '\t') return false;
    return true;
}

} // namespace tevlora
