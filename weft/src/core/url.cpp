/*
 * Splits URL text into scheme, host, port, path, query and fragment, and puts the parts together
 * again. parse_url cuts from the outside in: the scheme at the front, then the fragment and query
 * at the back, and what remains is authority and path. Scheme and host are lowered while the other
 * text keeps its case, so text() may differ from what was parsed.
 */
#include "weft/url.hpp"

#include <algorithm>
#include <charconv>

namespace weft {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !is_alpha(scheme[0])) return false;
    return std::ranges::all_of(scheme, [](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// Taking each byte as unsigned keeps bytes from 0x80 up out of the control range.
bool has_forbidden_chars(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

} // namespace

std::string Url::text() const {
    std::string out = scheme + ':';
    if (!host.empty() || scheme != "mailto" && scheme != "tel") {
        out += "//" + host;
        if (port) out += ':' + std::to_string(*port);
    }
    out += path;
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

Result<Url> parse_url(std::string_view text) {
    if (text.empty()) return fail(ErrorKind::invalid_input, "empty URL");
    if (has_forbidden_chars(text))
        return fail(ErrorKind::invalid_input, "URL contains white space or control characters");

    auto colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
        return fail(ErrorKind::invalid_input, "URL has no valid scheme");

    Url url;
    url.scheme = lowered(text.substr(0, colon));
    auto rest = text.substr(colon + 1);

    // The fragment is cut first because it may hold a question mark: in "#a?b" the fragment is
    // "a?b" and there is no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    if (!rest.starts_with("//")) {
        if (url.scheme != "mailto" && url.scheme != "tel")
            return fail(ErrorKind::invalid_input, "URL has no authority");
        url.path = std::string(rest);
        return url;
    }

    rest.remove_prefix(2);
    auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // Only the authority is searched, so an "@" in the path is accepted.
    if (authority.find('@') != std::string_view::npos)
        return fail(ErrorKind::invalid_input, "URL carries user information");

    auto host = authority;
    // A colon with a "]" after it lies inside a bracketed address: "[::1]" has no port, while
    // "[::1]:80" splits at its last colon.
    if (auto port_colon = authority.rfind(':');
        port_colon != std::string_view::npos &&
        authority.find(']', port_colon) == std::string_view::npos) {
        host = authority.substr(0, port_colon);
        auto digits = authority.substr(port_colon + 1);
        std::uint16_t port = 0;
        // The 16-bit type sets the limit: 65535 passes and 65536 is out of range. The checks below
        // also refuse "host:" and "host:80x".
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
            return fail(ErrorKind::invalid_input, "URL has an invalid port");
        url.port = port;
    }
    if (host.empty()) return fail(ErrorKind::invalid_input, "URL has no host");
    url.host = lowered(host);
    return url;
}

} // namespace weft
