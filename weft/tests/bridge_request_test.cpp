// Decoding a request to the bridge's transport into a call: the command name from the address,
// the arguments from the body, the page's own headers; refusals for what carries no call.
#include "core/bridge/bridge_request.hpp"
#include "core/bridge/call_message.hpp"
#include "core/bridge/incoming_call.hpp"
#include "core/json_depth.hpp"

#include <gtest/gtest.h>

namespace weft::bridge {
namespace {

using nlohmann::json;

std::vector<std::uint8_t> bytes(std::string_view text) {
    // Copies by the view's length, so NUL bytes survive. Callers whose text contains NUL must
    // build the view with an explicit length, as a plain literal would be cut at the first one.
    return {text.begin(), text.end()};
}

// The headers, plus the body's length stated as the bridge's page script states it.
HeaderList stating(std::size_t length, HeaderList headers = {}) {
    // Goes in after the caller's own headers and counts as a header itself, which matters to the
    // test of the header limit.
    headers.emplace_back("Weft-Body-Length", std::to_string(length));
    return headers;
}

struct NameCase {
    std::string_view uri;
    // Empty when the address names no command.
    std::optional<std::string> name;
};

TEST(BridgeRequest, CommandNameIsThePercentDecodedPath) {
    // The prefix must match exactly, including the case of the scheme. Query and fragment are cut
    // off, and the rest is decoded once: %3A becomes a colon and %7C a bar. Slashes and dots are
    // kept as part of the name, not resolved as a path. A broken escape, a NUL or an empty path
    // leaves no name.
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
    TransportRequest request{"POST", "ipc://localhost/greet",
                             stating(body.size(), {{"Content-Type", "application/json"}}), body};
    auto call = decode_transport_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "greet");
    EXPECT_EQ(std::get<json>(call->payload), json({{"name", "Ada"}}));

    // No content type at all still means JSON; an empty body is an empty object.
    request = {"POST", "ipc://localhost/greet", stating(0), {}};
    call = decode_transport_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<json>(call->payload), json::object());

    // Raw bytes are kept as they are, NUL bytes and invalid JSON included; the media type
    // matches in any case and with parameters.
    auto raw = bytes(std::string_view("\0{\xFF", 3));
    // Together with the lower-case header name below, these spellings show that header names and
    // media types are compared without regard to case, and that surrounding space and parameters
    // are ignored.
    for (std::string_view type : {"application/octet-stream", "Application/Octet-Stream",
                                  " application/octet-stream; charset=binary"}) {
        request = {"POST", "ipc://localhost/greet",
                   stating(raw.size(), {{"content-type", std::string(type)}}), raw};
        call = decode_transport_request(request);
        ASSERT_TRUE(call) << type;
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(call->payload), raw) << type;
    }
    // A type that only begins like it is not bytes.
    request = {"POST", "ipc://localhost/greet",
               stating(raw.size(), {{"Content-Type", "application/octet-streamy"}}), raw};
    // The same bytes are now read as JSON and fail, which proves that the media type is compared
    // whole and not by its beginning.
    EXPECT_EQ(decode_transport_request(request).error(),
              (Error{ErrorKind::invalid_input, "the arguments are not valid JSON"}));
}

TEST(BridgeRequest, RefusesWhatCarriesNoCall) {
    struct Case {
        std::string_view method, uri, body;
        Error refusal;
    };
    const Error not_json{ErrorKind::invalid_input, "the arguments are not valid JSON"};
    // Each row has one reason to fail. The GET row has an empty body, which a POST may have, so
    // only the method is at fault; "post" shows that methods are case-sensitive; the rows without
    // a command carry valid JSON.
    const Case cases[] = {
        {"GET",
         "ipc://localhost/greet",
         "",
         {ErrorKind::unsupported, "the bridge takes POST requests only"}},
        {"PUT",
         "ipc://localhost/greet",
         "{}",
         {ErrorKind::unsupported, "the bridge takes POST requests only"}},
        {"post",
         "ipc://localhost/greet",
         "{}",
         {ErrorKind::unsupported, "the bridge takes POST requests only"}},
        {"POST", "ipc://localhost/", "{}", {ErrorKind::not_found, "no command named"}},
        {"POST", "ipc://localhost/greet%00x", "{}", {ErrorKind::not_found, "no command named"}},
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
        // The length stated is the body's real one, so a refusal never comes from the length
        // check.
        auto call = decode_transport_request({c.method, c.uri, stating(body.size()), body});
        // Stops here if a call was decoded after all, since there would be no error to read below.
        // PrintToString makes NUL and invalid bytes visible in the message.
        ASSERT_FALSE(call) << c.method << " " << c.uri << " " << testing::PrintToString(c.body);
        EXPECT_EQ(call.error(), c.refusal) << c.method << " " << c.uri;
    }
}

TEST(BridgeRequest, HandsOnOnlyTheHeadersThePageNamed) {
    // The list in weft-headers is split at commas, each name is trimmed and empty items are
    // dropped. Names are looked up without regard to case, but the result keeps the list's
    // spelling: "x-empty" finds X-Empty and stays "x-empty". Origin and X-Other are not on the
    // list and so are not handed on.
    TransportRequest request{"POST",
                             "ipc://localhost/greet",
                             stating(0, {{"Origin", "http://127.0.0.1:47480"},
                                         {"weft-headers", " X-Order , ,x-empty,X-Absent"},
                                         {"X-Order", "7"},
                                         {"x-order", "8"},
                                         {"X-Empty", ""},
                                         {"X-Other", "not named"}}),
                             {}};
    auto call = decode_transport_request(request);
    ASSERT_TRUE(call);
    // The first of repeated headers counts; a named header that is absent reads "".
    std::map<std::string, std::string> expected{
        {"X-Order", "7"}, {"x-empty", ""}, {"X-Absent", ""}};
    EXPECT_EQ(call->headers, expected);

    // Without a weft-headers list nothing is handed on, even though X-Order is present.
    request.headers = stating(0, {{"X-Order", "7"}});
    EXPECT_TRUE(decode_transport_request(request)->headers.empty());
}

TEST(BridgeRequest, ReadsOnlyBodiesOfStatedLengthWithinTheLimits) {
    const std::string too_large = "the call's arguments exceed the bridge's limit of 16 MiB";
    const std::string no_length = "the bridge reads a call's arguments only as its page script "
                                  "sends them, with their length in Weft-Body-Length";
    struct Case {
        std::string_view length;
        std::optional<Error> refusal;
    };
    // The limit is 16 × 1024 × 1024 = 16777216 bytes: exactly that passes and one more is refused.
    // A number too big for 64 bits is reported as too large, not as malformed. Signs, hexadecimal
    // and trailing letters are malformed, while spaces around the digits are allowed.
    const Case cases[] = {
        {"", Error{ErrorKind::invalid_input, no_length}},
        {"-1", Error{ErrorKind::invalid_input, no_length}},
        {"2x", Error{ErrorKind::invalid_input, no_length}},
        {"0x10", Error{ErrorKind::invalid_input, no_length}},
        {"16777217", Error{ErrorKind::too_large, too_large}},
        {"99999999999999999999999", Error{ErrorKind::too_large, too_large}},
        {"16777216", std::nullopt},
        {" 2 ", std::nullopt},
    };
    for (const auto& [length, refusal] : cases) {
        HeaderList headers{{"weft-body-length", std::string(length)}};
        // An empty length in the table stands for a missing header, not for a header with an empty
        // value.
        if (length.empty()) headers.clear();
        // The head is decoded from the headers alone, so an oversized call can be refused before
        // its body is read, and this test needs no 16 MiB buffer.
        auto head = decode_call_head(headers);
        if (refusal)
            EXPECT_EQ(head.error(), *refusal) << length;
        else
            EXPECT_TRUE(head) << length;
    }

    // A body that is not as long as stated carries no call.
    auto head = decode_call_head(stating(3));
    ASSERT_TRUE(head);
    // Two bytes against a stated three. The text is valid JSON, so only the length can cause the
    // refusal.
    auto body = bytes("{}");
    EXPECT_EQ(
        decode_call_body("greet", *head, body).error(),
        (Error{ErrorKind::invalid_input, "the call's arguments do not have their stated length"}));
}

TEST(BridgeRequest, HeadersAreReadInOnePassUnderTheirLimits) {
    const Error too_many{ErrorKind::too_large,
                         "the call's headers exceed the bridge's limit of 100 headers and 64 KiB"};
    // The length header is already in the list, so the loop below brings it to 101, one over the
    // limit.
    HeaderList many = stating(0);
    for (int i = 0; i < 100; ++i)
        many.emplace_back("h" + std::to_string(i), "v");
    EXPECT_EQ(decode_call_head(many).error(), too_many);

    // The value alone fills the 64 KiB, and whatever else is counted takes the total over.
    HeaderList large = stating(0, {{"X-Large", std::string(64 * 1024, 'v')}});
    EXPECT_EQ(decode_call_head(large).error(), too_many);

    // Naming one header over and over costs one lookup per name, and names it once.
    HeaderList named = stating(0, {{"X-A", "1"}});
    std::string names;
    // Adds four bytes a time up to 61440, which is 15360 repeats of one name. That stays below the
    // 64 KiB limit, so the call must be accepted.
    while (names.size() < 60 * 1024)
        names += "x-a,";
    named.emplace_back("Weft-Headers", names);
    auto head = decode_call_head(named);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->page_headers, (std::map<std::string, std::string>{{"x-a", "1"}}));
}

TEST(BridgeRequest, RefusesArgumentsNestedTooDeep) {
    // Builds as many opening as closing brackets: a depth of 2 gives [[]], which is valid JSON, so
    // only the depth can be refused.
    auto nested = [](std::size_t depth) {
        return bytes(std::string(depth, '[') + std::string(depth, ']'));
    };
    // The two sides of the boundary: 128 levels are allowed and 129 are not.
    auto deep = nested(129), deepest_allowed = nested(128);
    EXPECT_EQ(decode_call_body("greet", {false, deep.size(), {}}, deep).error(),
              (Error{ErrorKind::invalid_input, "the arguments are nested deeper than 128 levels"}));
    EXPECT_TRUE(decode_call_body("greet", {false, deepest_allowed.size(), {}}, deepest_allowed));
    // Brackets inside strings do not count.
    auto quoted = bytes("[\"" + std::string(200, '[') + "\\\"{\"]");
    // The text is one array holding one string, so its depth is 1. The escaped quote matters: a
    // scanner that took it for the end of the string would count the brace after it as a second
    // level.
    EXPECT_FALSE(json_nested_deeper_than(quoted, 1));
    // The object is level 1, the outer array 2 and the inner array 3, which is deeper than 2.
    EXPECT_TRUE(json_nested_deeper_than(bytes("{\"a\":[[]]}"), 2));
}

TEST(BridgeRequest, QueryValuesArePercentDecoded) {
    EXPECT_EQ(query_value("ipc://localhost/weft%3Apermits?cmd=plugin%3Aapp%7Cversion", "cmd"),
              "plugin:app|version");
    // The query ends at the fragment, so the second cmd is not part of it.
    EXPECT_EQ(query_value("ipc://localhost/x?a=1&cmd=greet#cmd=no", "cmd"), "greet");
    // A value that decodes to NUL is refused, as it is in a command name.
    EXPECT_EQ(query_value("ipc://localhost/x?cmd=%00", "cmd"), std::nullopt);
    EXPECT_EQ(query_value("ipc://localhost/x?command=greet", "cmd"), std::nullopt);
    EXPECT_EQ(query_value("ipc://localhost/x", "cmd"), std::nullopt);
    // The first value of a key decides, a broken one leaving the key out; keys are as written.
    EXPECT_EQ(query_value("ipc://localhost/x?cmd=%zz&cmd=greet", "cmd"), std::nullopt);
    // The first cmd wins and the later one is dropped. The first "bad" is broken, so the key is
    // left out although a valid one follows. "flag" has no equals sign and is left out too. The
    // key c%6Dd is not decoded, so it does not collide with cmd, and numbers stay strings.
    EXPECT_EQ(query_arguments("ipc://localhost/x?cmd=a%7Cb&n=1&cmd=no&bad=%zz&bad=x&flag&"
                              "c%6Dd=2#h=1"),
              (json{{"cmd", "a|b"}, {"n", "1"}, {"c%6Dd", "2"}}));
    EXPECT_EQ(query_arguments("ipc://localhost/x"), json::object());
}

// The body a call's reader gives, or its error's text.
std::string body_of(const IncomingCall& call, std::size_t limit) {
    // Tells a reader that never called back from one that delivered an empty body.
    std::string out = "(not called)";
    // The callback writes to a local by reference, so the reader must call it before read_body
    // returns; a later call would write to a string that is gone.
    call.read_body(limit, [&](BodyBytes body) {
        out = body ? std::string(body->begin(), body->end()) : "error: " + body.error().message;
    });
    return out;
}

// A page call reaches the transport in one shape whichever way it came: the custom scheme's
// request and the channel's message give the same caller, name, query, header fields and body.
TEST(IncomingCall, BothWaysInGiveTheSameCall) {
    struct Case {
        std::string origin;
        // What follows the transport prefix, still percent-encoded.
        std::string address;
        HeaderList fields;
        std::string body;
    };
    // The last two addresses name no command, so for them both ways must give the same refusal.
    // Other rows cover a foreign origin, a query with a broken value, repeated header names and a
    // body that is not JSON.
    const Case cases[] = {
        {"weft://localhost", "greet", {{"Content-Type", "application/json"}}, R"({"n":1})"},
        {"https://partner.example", "plugin%3Aapp%7Cversion", {}, ""},
        {"weft://localhost", "weft%3Apermits?cmd=plugin%3Aapp%7Cversion&x=%zz#h", {}, ""},
        {"weft://localhost", "%zz", {{"A", "1"}, {"a", "2"}}, "bytes\x01"},
        {"weft://localhost", "?cmd=greet", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        HeaderList engine_headers = c.fields;
        // A request by scheme carries its origin in a header, while a message carries it as a part
        // of its own. It is added last so that it can be taken off the end again below.
        engine_headers.emplace_back("Origin", c.origin);
        // The reader honours the limit it is given and captures the case by reference, which holds
        // because the call is used up within this iteration.
        BridgeRequest request{"POST", std::string(transport_prefix) + c.address, engine_headers,
                              "main", [&](std::size_t limit, std::function<void(BodyBytes)> done) {
                                  if (c.body.size() > limit)
                                      return done(fail(ErrorKind::too_large, "too long"));
                                  done(bytes(c.body));
                              }};
        // Names and values alternate in one flat list. They are views into the case's own strings,
        // which outlive the encoding.
        std::vector<std::string_view> fields;
        for (const auto& [name, value] : c.fields)
            fields.insert(fields.end(), {name, value});
        auto message = std::make_shared<std::vector<std::uint8_t>>(
            encode_call_message(c.origin, c.address, fields, bytes(c.body)).value());

        auto by_scheme = call_of_request(std::move(request));
        // The message is handed over as a view of the bytes together with the shared pointer that
        // owns them.
        auto by_channel = call_of_message({*message, message, "main"});
        for (const auto* call : {&by_scheme, &by_channel}) {
            EXPECT_EQ(call->caller.origin, c.origin);
            // Only the app's own origin makes a caller local; the partner's https address does
            // not.
            EXPECT_EQ(call->caller.local, c.origin == "weft://localhost");
            EXPECT_EQ(call->caller.window, "main");
            EXPECT_EQ(call->caller.webview, "main");
        }
        // Compares names where there is one and refusals where there is none.
        EXPECT_EQ(by_scheme.name, by_channel.name);
        EXPECT_EQ(by_scheme.query, by_channel.query);
        auto scheme_headers = by_scheme.read_headers().value();
        auto channel_headers = by_channel.read_headers().value();
        // The one extra header is the Origin added above. The check has to stop the test, since
        // the next step removes an element and must not meet an empty list.
        ASSERT_EQ(scheme_headers.size(), channel_headers.size() + 1);
        scheme_headers.pop_back(); // the engine's Origin
        EXPECT_EQ(scheme_headers, channel_headers);
        // The limit equals the body's length, so a body that just fits has to pass, including an
        // empty one with a limit of 0.
        EXPECT_EQ(body_of(by_scheme, c.body.size()), c.body);
        EXPECT_EQ(body_of(by_channel, c.body.size()), c.body);
    }

    // What only one way in can send: another method, an unreadable message, a body longer than
    // stated, content that does not decode.
    auto not_post = call_of_request({"GET", "ipc://localhost/greet", {}, "main", nullptr});
    // The request has no body reader, which does no harm here because only the name is looked at.
    EXPECT_EQ(not_post.name.error().kind, ErrorKind::unsupported);
    const std::vector<std::uint8_t> truncated = {5, 0, 0, 0, 'w'};
    auto unreadable = call_of_message({truncated, nullptr, "main"});
    EXPECT_EQ(unreadable.name.error().kind, ErrorKind::invalid_input);
    // The origin comes from inside the message, so an unreadable one leaves it empty. The window
    // label is given beside the message and is therefore still known.
    EXPECT_EQ(unreadable.caller.origin, "");
    EXPECT_EQ(unreadable.caller.window, "main");
    const auto five_bytes = encode_call_message("weft://localhost", "greet", {}, bytes("12345"));
    // No owner is passed here, so the encoded bytes must stay alive as locals for as long as the
    // call is used.
    auto long_body = call_of_message({five_bytes.value(), nullptr, "main"});
    ASSERT_TRUE(long_body.read_headers());
    // Five bytes against a limit of four: the body is refused whole, not cut to fit.
    EXPECT_EQ(body_of(long_body, 4), "error: the body is longer than it was said to be");
    auto encoded = encode_call_message("weft://localhost", "greet", {}, {}).value();
    // One byte more than the encoder wrote. The name can still be read, and the surplus shows only
    // when the headers are asked for, so a good name does not prove that the whole message is well
    // formed.
    encoded.push_back(0);
    auto left_over = call_of_message({encoded, nullptr, "main"});
    EXPECT_EQ(left_over.name, "greet");
    EXPECT_EQ(left_over.read_headers().error().kind, ErrorKind::invalid_input);
}

} // namespace
} // namespace weft::bridge
