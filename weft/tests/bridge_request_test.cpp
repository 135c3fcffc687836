// Decoding a request to the bridge's transport into a call: the command name from the address,
// the arguments from the body, the page's own headers; refusals for what carries no call.
#include "core/bridge/bridge_request.hpp"

#include <gtest/gtest.h>

namespace weft::bridge {
namespace {

using nlohmann::json;

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct NameCase {
    std::string_view uri;
    std::optional<std::string> name;
};

TEST(BridgeRequest, CommandNameIsThePercentDecodedPath) {
    const NameCase cases[] = {
        {"ipc://localhost/greet", "greet"},
        {"ipc://localhost/plugin%3Awindow%7Cset_title", "plugin:window|set_title"},
        {"ipc://localhost/plugin:window|set_title", "plugin:window|set_title"},
        {"ipc://localhost/weft%3apermits", "weft:permits"},
        {"ipc://localhost/greet?name=Ada", "greet"},
        {"ipc://localhost/greet#x", "greet"},
        {"ipc://localhost/a/b", "a/b"},
        {"ipc://localhost/..%2Fgreet", "../greet"},
        {"ipc://localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        // Decoded once: "%2567" is the text "%67", not "g".
        {"ipc://localhost/%2567reet", "%67reet"},
        {"ipc://localhost/", std::nullopt},
        {"ipc://localhost/?greet", std::nullopt},
        {"ipc://localhost", std::nullopt},
        {"ipc://other/greet", std::nullopt},
        {"weft://localhost/greet", std::nullopt},
        {"IPC://localhost/greet", std::nullopt},
        {"ipc://localhost/greet%00", std::nullopt},
        {"ipc://localhost/%", std::nullopt},
        {"ipc://localhost/greet%4", std::nullopt},
        {"ipc://localhost/greet%zz", std::nullopt},
        {"ipc://localhost/%g1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uri, name] : cases)
        EXPECT_EQ(command_name_of(uri), name) << uri;
}

TEST(BridgeRequest, ArgumentsAreJsonUnlessSentAsBytes) {
    auto body = bytes(R"({"name":"Ada"})");
    TransportRequest request{
        "POST", "ipc://localhost/greet", {{"Content-Type", "application/json"}}, body};
    auto call = decode_transport_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "greet");
    EXPECT_EQ(std::get<json>(call->payload), json({{"name", "Ada"}}));

    // No content type at all still means JSON; an empty body is an empty object.
    request = {"POST", "ipc://localhost/greet", {}, {}};
    call = decode_transport_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<json>(call->payload), json::object());

    // Raw bytes are kept as they are, NUL bytes and invalid JSON included; the media type
    // matches in any case and with parameters.
    auto raw = bytes(std::string_view("\0{\xFF", 3));
    for (std::string_view type : {"application/octet-stream", "Application/Octet-Stream",
                                  " application/octet-stream; charset=binary"}) {
        request = {"POST", "ipc://localhost/greet", {{"content-type", std::string(type)}}, raw};
        call = decode_transport_request(request);
        ASSERT_TRUE(call) << type;
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(call->payload), raw) << type;
    }
    // A type that only begins like it is not bytes.
    request = {
        "POST", "ipc://localhost/greet", {{"Content-Type", "application/octet-streamy"}}, raw};
    EXPECT_EQ(decode_transport_request(request).error(),
              (TransportRefusal{400, "the arguments are not valid JSON"}));
}

TEST(BridgeRequest, RefusesWhatCarriesNoCall) {
    struct Case {
        std::string_view method, uri, body;
        TransportRefusal refusal;
    };
    const TransportRefusal not_json{400, "the arguments are not valid JSON"};
    const Case cases[] = {
        {"GET", "ipc://localhost/greet", "", {405, "the bridge takes POST requests only"}},
        {"PUT", "ipc://localhost/greet", "{}", {405, "the bridge takes POST requests only"}},
        {"post", "ipc://localhost/greet", "{}", {405, "the bridge takes POST requests only"}},
        {"POST", "ipc://localhost/", "{}", {404, "no command named"}},
        {"POST", "ipc://localhost/greet%00x", "{}", {404, "no command named"}},
        {"POST", "ipc://localhost/greet", "{", not_json},
        {"POST", "ipc://localhost/greet", "{} {}", not_json},
        // The JSON reader alone would stop at the NUL byte and drop what follows.
        {"POST", "ipc://localhost/greet", std::string_view("{}\0", 3), not_json},
        {"POST", "ipc://localhost/greet", std::string_view("{}\0{\"name\":1}", 13), not_json},
        {"POST", "ipc://localhost/greet", std::string_view("\0{}", 3), not_json},
        {"POST", "ipc://localhost/greet", "{\"name\":\"\xFF\"}", not_json},
    };
    for (const auto& c : cases) {
        auto body = bytes(c.body);
        auto call = decode_transport_request({c.method, c.uri, {}, body});
        ASSERT_FALSE(call) << c.method << " " << c.uri << " " << testing::PrintToString(c.body);
        EXPECT_EQ(call.error(), c.refusal) << c.method << " " << c.uri;
    }
}

TEST(BridgeRequest, HandsOnOnlyTheHeadersThePageNamed) {
    TransportRequest request{"POST",
                             "ipc://localhost/greet",
                             {{"Origin", "http://127.0.0.1:47480"},
                              {"weft-headers", " X-Order , ,x-empty,X-Absent"},
                              {"X-Order", "7"},
                              {"x-order", "8"},
                              {"X-Empty", ""},
                              {"X-Other", "not named"}},
                             {}};
    auto call = decode_transport_request(request);
    ASSERT_TRUE(call);
    // The first of repeated headers counts; a named header that is absent reads "".
    std::map<std::string, std::string> expected{
        {"X-Order", "7"}, {"x-empty", ""}, {"X-Absent", ""}};
    EXPECT_EQ(call->headers, expected);

    request.headers = {{"X-Order", "7"}};
    EXPECT_TRUE(decode_transport_request(request)->headers.empty());
}

} // namespace
} // namespace weft::bridge
