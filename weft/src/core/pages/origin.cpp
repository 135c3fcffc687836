/*
 * Reduces a web address to the scheme, host and port that decide whether two pages share an
 * origin. origin_of cuts the address from left to right, lower-cases scheme and host and fills in
 * a known default port, so that plain equality is enough for is_same_origin. Text that does not
 * parse, or has no host, gives no origin and so matches none.
 */
#include "origin.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace weft {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Maps A to Z by hand, so that the result does not depend on the locale.
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    return std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

std::string Origin::text() const {
    std::string out = scheme + "://" + host;
    if (default_port(scheme) != port) out += ":" + std::to_string(port);
    return out;
}

std::optional<Origin> origin_of(std::string_view address) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string scheme = lower(address.substr(0, colon));
    if (!valid_scheme(scheme)) return std::nullopt;
    std::string_view rest = address.substr(colon + 1);
    if (scheme == "blob") return origin_of(rest);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends the user part: "a@b@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host = authority, port_text;
    // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:8080" gives "[::1]" and 8080.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }
    if (host.empty()) return std::nullopt;

    Origin origin{scheme, lower(host), 0};
    if (port_text.empty()) {
        auto known = default_port(scheme);
        origin.port = known.value_or(0);
        return origin;
    }
    unsigned value = 0;
    auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too: "80a"
    // is refused, as is 65536, which would become 0 in 16 bits.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value > 65535)
        return std::nullopt;
    origin.port = std::uint16_t(value);
    return origin;
}

bool is_same_origin(std::string_view address, const Origin& home) {
    auto origin = origin_of(address);
    return origin && *origin == home;
}

} // namespace weft
