#include "core/bridge/bridge_request.hpp"

#include <algorithm>

namespace weft::bridge {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether the body is sent as raw bytes: the media type, before any parameter, matched in any case.
bool is_bytes(std::string_view content_type) {
    return same_ignoring_case(trimmed(content_type.substr(0, content_type.find(';'))),
                              "application/octet-stream");
}

// The headers the page passed with its call: the comma-separated names in "Weft-Headers".
std::map<std::string, std::string> page_headers(const TransportRequest& request) {
    std::map<std::string, std::string> out;
    std::string_view names = header_value(request, "Weft-Headers");
    while (!names.empty()) {
        auto comma = names.find(',');
        auto name = trimmed(names.substr(0, comma));
        if (!name.empty()) out[std::string(name)] = std::string(header_value(request, name));
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace

std::string_view header_value(const TransportRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (same_ignoring_case(key, name)) return value;
    return {};
}

std::optional<std::string> command_name_of(std::string_view uri) {
    if (!uri.starts_with(transport_prefix)) return std::nullopt;
    uri.remove_prefix(transport_prefix.size());
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string name;
    name.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            if (i + 2 >= uri.size()) return std::nullopt;
            int high = hex_value(uri[i + 1]), low = hex_value(uri[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = char(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        name.push_back(c);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

std::expected<CommandCall, TransportRefusal>
decode_transport_request(const TransportRequest& request) {
    if (request.method != "POST")
        return std::unexpected(TransportRefusal{405, "the bridge takes POST requests only"});
    auto name = command_name_of(request.uri);
    if (!name) return std::unexpected(TransportRefusal{404, "no command named"});

    CommandCall call;
    call.name = std::move(*name);
    call.headers = page_headers(request);
    if (is_bytes(header_value(request, "Content-Type"))) {
        call.payload = std::vector<std::uint8_t>(request.body.begin(), request.body.end());
    } else if (request.body.empty()) {
        call.payload = nlohmann::json::object();
    } else {
        // The JSON reader stops at a NUL byte as if the input ended there, which would accept
        // anything after it. A NUL byte is never valid JSON text, so it fails here.
        bool has_nul = std::ranges::find(request.body, std::uint8_t{0}) != request.body.end();
        auto args = has_nul ? nlohmann::json(nlohmann::json::value_t::discarded)
                            : nlohmann::json::parse(request.body.begin(), request.body.end(),
                                                    nullptr, false);
        if (args.is_discarded())
            return std::unexpected(TransportRefusal{400, "the arguments are not valid JSON"});
        call.payload = std::move(args);
    }
    return call;
}

} // namespace weft::bridge
