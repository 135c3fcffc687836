/*
 * Turns a page's request into a CommandCall in steps, each checking one part before the next runs:
 * method and address, header limits, stated length, then body. decode_transport_request chains
 * them; a caller that has to decide something in between calls them one by one and carries the
 * name and the CallHead forward itself. CallHeaders holds views, so the request's header strings
 * must outlive it, while CallHead and CommandCall own copies of what they keep. The query
 * functions stand beside this path and share its percent decoder.
 */
#include "core/bridge/bridge_request.hpp"

#include "core/json_depth.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace weft::bridge {
namespace {

char lower(char c) {
    // Only ASCII letters change, whatever the locale; bytes of multi-byte UTF-8 characters pass
    // through as they are.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // For " ab " the first kept index is 1 and the last 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes %XX escapes once; nothing for a broken escape or a NUL byte.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while
            // "%4" has size 2 and fails.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'. Skipping both digits keeps decoded
            // characters from being read again, so "%2541" becomes "%41" and not "A".
            c = char(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so a literal NUL and "%00" are refused alike.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// Whether the body is sent as raw bytes: the media type, before any parameter, matched in any case.
bool is_bytes(std::string_view content_type) {
    // Without a ';' find returns npos and substr keeps the whole text.
    return same_ignoring_case(trimmed(content_type.substr(0, content_type.find(';'))),
                              "application/octet-stream");
}

// The command named by an address after the transport's prefix.
std::optional<std::string> command_name_in(std::string_view address) {
    // The query and fragment are cut off before decoding, so an escaped "%3F" stays part of the
    // name instead of starting a query.
    auto name = percent_decoded(address.substr(0, address.find_first_of("?#")));
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::string limit_text(std::size_t bytes) {
    // A whole number of MiB is shown as such, anything else in KiB rounded down: 16 << 20 gives
    // "16 MiB", 64 << 10 gives "64 KiB".
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes >> 10) + " KiB";
}

} // namespace

std::string_view header_value(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_ignoring_case(key, name)) return value;
    return {};
}

std::optional<std::string> command_name_of(std::string_view uri) {
    if (!uri.starts_with(transport_prefix)) return std::nullopt;
    return command_name_in(uri.substr(transport_prefix.size()));
}

nlohmann::json query_arguments(std::string_view uri) {
    nlohmann::json out = nlohmann::json::object();
    auto start = uri.find('?');
    if (start == std::string_view::npos) return out;
    std::string_view query = uri.substr(start + 1);
    query = query.substr(0, query.find('#'));
    std::set<std::string_view> seen;
    while (!query.empty()) {
        auto pair = query.substr(0, query.find('&'));
        // Drops the pair and its '&'. From "a=1&b=2" it removes 3 + 1 characters; for the last
        // pair, which has no '&', min stops at the end, since remove_prefix must not go past it.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        auto key = pair.substr(0, equals);
        // The key counts as seen before its value is decoded, so a later repeat cannot stand in
        // for a broken first value: "k=%zz&k=1" yields no k at all.
        if (!seen.insert(key).second) continue;
        if (auto value = percent_decoded(pair.substr(equals + 1))) out[std::string(key)] = *value;
    }
    return out;
}

std::optional<std::string> query_value(std::string_view uri, std::string_view key) {
    // Keys are compared as they stand in the address, so a key written there with escapes is found
    // only under that escaped spelling.
    auto arguments = query_arguments(uri);
    auto found = arguments.find(key);
    if (found == arguments.end()) return std::nullopt;
    return found->get<std::string>();
}

std::string_view CallHeaders::value(std::string_view name) const {
    // The keys of by_name are lower-case, so the name has to be lowered to match. A missing header
    // and one with an empty value give the same result.
    auto found = by_name.find(lowered(name));
    return found == by_name.end() ? std::string_view{} : found->second;
}

Result<std::string> decode_call_target(std::string_view method, std::string_view uri) {
    if (method != "POST")
        return fail(ErrorKind::unsupported, "the bridge takes POST requests only");
    if (!uri.starts_with(transport_prefix)) return fail(ErrorKind::not_found, "no command named");
    return decode_call_address(uri.substr(transport_prefix.size()));
}

Result<std::string> decode_call_address(std::string_view address) {
    auto name = command_name_in(address);
    if (!name) return fail(ErrorKind::not_found, "no command named");
    return std::move(*name);
}

Result<CallHeaders> read_call_headers(const HeaderList& headers) {
    // The temporary list of views is gone after the return, but the views kept in by_name point at
    // the strings in `headers`, so only that list has to live on.
    return read_call_headers(HeaderViews(headers.begin(), headers.end()));
}

Result<CallHeaders> read_call_headers(const HeaderViews& headers) {
    auto too_many = [] {
        return fail(ErrorKind::too_large, "the call's headers exceed the bridge's limit of " +
                                              std::to_string(max_header_count) + " headers and " +
                                              limit_text(max_header_bytes));
    };
    if (headers.size() > max_header_count) return too_many();

    // One pass: every header by its lower-case name, the first of repeated names counting.
    std::size_t total = 0;
    CallHeaders out;
    for (const auto& [name, value] : headers) {
        // Repeated headers count toward the total although only the first is kept. Checking inside
        // the loop stops the copying of names as soon as the limit is passed.
        total += name.size() + value.size();
        if (total > max_header_bytes) return too_many();
        out.by_name.try_emplace(lowered(name), value);
    }
    return out;
}

Result<CallHead> decode_call_head(const HeaderList& headers) {
    // `read` may be local because the CallHead copies the page's headers into strings of its own.
    auto read = WEFT_TRY(read_call_headers(headers));
    return decode_call_head(read);
}

Result<CallHead> decode_call_head(const CallHeaders& headers) {
    auto value_of = [&](std::string_view name) { return headers.value(name); };

    CallHead head;
    const std::string too_large =
        "the call's arguments exceed the bridge's limit of " + limit_text(max_argument_bytes);
    std::string_view length = trimmed(value_of(body_length_header));
    // from_chars takes digits only, with no sign or leading space, and stops at the first other
    // character: for "12x" `end` points at the 'x', which the check on `end` refuses. A number too
    // big for size_t still consumes all its digits, so it passes that check and is answered as too
    // large further down.
    auto [end, error] =
        std::from_chars(length.data(), length.data() + length.size(), head.body_size);
    if (length.empty() || error == std::errc::invalid_argument ||
        end != length.data() + length.size())
        return fail(ErrorKind::invalid_input,
                    "the bridge reads a call's arguments only as its page script sends them, "
                    "with their length in " +
                        std::string(body_length_header));
    if (error == std::errc::result_out_of_range || head.body_size > max_argument_bytes)
        return fail(ErrorKind::too_large, too_large);

    head.bytes = is_bytes(value_of("Content-Type"));
    // The headers the page passed with its call: the comma-separated names in "Weft-Headers".
    std::string_view names = value_of("Weft-Headers");
    // For "A, B" the first round takes "A" and removes two characters, and the second trims " B"
    // to "B" and ends for want of a comma. Empty names, as in "A,,B", are skipped.
    while (!names.empty()) {
        auto comma = names.find(',');
        auto name = trimmed(names.substr(0, comma));
        // The key keeps the page's spelling, while the lookup ignores case. A listed header that
        // the request lacks is stored with an empty value.
        if (!name.empty()) head.page_headers[std::string(name)] = std::string(value_of(name));
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return head;
}

Result<CommandCall> decode_call_body(std::string name, CallHead head,
                                     std::span<const std::uint8_t> body) {
    // Must hold before the body is used: decode_call_head applied the size limit to the stated
    // length, so equality is what extends that limit to the real body.
    if (body.size() != head.body_size)
        return fail(ErrorKind::invalid_input,
                    "the call's arguments do not have their stated length");
    CommandCall call;
    call.name = std::move(name);
    call.headers = std::move(head.page_headers);
    if (head.bytes) {
        // Copied, so the call does not depend on the request's buffer. An empty raw body stays an
        // empty byte vector and does not become an object.
        call.payload = std::vector<std::uint8_t>(body.begin(), body.end());
        return call;
    }
    if (body.empty()) {
        call.payload = nlohmann::json::object();
        return call;
    }
    // Deep nesting costs the reader memory and time out of all proportion to the text.
    if (json_nested_deeper_than(body, max_json_depth))
        return fail(ErrorKind::invalid_input, "the arguments are nested deeper than " +
                                                  std::to_string(max_json_depth) + " levels");
    // The JSON reader stops at a NUL byte as if the input ended there, which would accept
    // anything after it. A NUL byte is never valid JSON text, so it fails here.
    bool has_nul = std::ranges::find(body, std::uint8_t{0}) != body.end();
    // With exceptions turned off, parse reports bad text as a discarded value, so the NUL case and
    // a syntax error meet in the one check below.
    auto args = has_nul ? nlohmann::json(nlohmann::json::value_t::discarded)
                        : nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded())
        return fail(ErrorKind::invalid_input, "the arguments are not valid JSON");
    call.payload = std::move(args);
    return call;
}

Result<CommandCall> decode_transport_request(const TransportRequest& request) {
    auto name = WEFT_TRY(decode_call_target(request.method, request.uri));
    auto head = WEFT_TRY(decode_call_head(request.headers));
    return decode_call_body(std::move(name), std::move(head), request.body);
}

} // namespace weft::bridge
