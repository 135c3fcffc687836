/*
 * Tests the steps that turn an update host's response body into a manifest, each on its own and
 * then together. The decoder tests check which JSON shapes yield a release whose version is still
 * plain text, and the byte-order-mark test checks what is stripped from the front of a body. The
 * read_manifest tests then cover both steps plus the parsing of the version, so a body such as
 * {"version":"not a version"} passes the decoder but could not pass there. Everything runs on
 * in-memory strings, with no host or network.
 */
#include "updates/manifest_decoder.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tevlora::updates {
namespace {

struct DecodeCase {
    const char* name;
    // A std::string rather than a C string, because the "trailing nul" row needs an embedded NUL:
    // its object is 19 characters long, and the explicit length of 20 keeps the NUL as part of the
    // input.
    std::string json;
    std::optional<Release> expected; // nullopt: must fail
};

std::vector<DecodeCase> decode_cases() {
    // Shared by the rows without notes: a missing "notes" key and an explicit null must decode to
    // the same value.
    const Release plain{"0.2.0", std::nullopt};
    const Release noted{"0.2.0", "fixes"};
    // Duplicate keys fail at the top level even when the key is unknown and both values agree, but
    // pass inside an ignored value. The number 18446744073709551616 is 2^64, one more than an
    // unsigned 64-bit integer holds, and must not spoil a manifest that merely carries it. The
    // byte-order-mark row must fail here, since the decoder expects the mark to be gone already.
    // In the ill-formed row, C3 opens a two-byte sequence that 28 cannot continue.
    return {
        // Object form.
        {"version only", R"({"version":"0.2.0"})", plain},
        {"notes null", R"({"version":"0.2.0","notes":null})", plain},
        {"notes text", R"({"version":"0.2.0","notes":"fixes"})", noted},
        {"notes first", R"({"notes":"fixes","version":"0.2.0"})", noted},
        {"notes kept unchanged", "{\"version\":\"0.2.0\",\"notes\":\"  a\\nb  \"}",
         Release{"0.2.0", "  a\nb  "}},
        {"escaped key names", R"({"\u0076ersion":"0.2.0","not\u0065s":"fixes"})", noted},
        {"extra keys of every type",
         R"({"a":1,"b":-2.5e10,"c":true,"d":null,"e":"x","f":[1,[2,{"version":3}]],)"
         R"("g":{"notes":{},"version":[]},"version":"0.2.0","h":18446744073709551616})",
         plain},
        {"duplicates inside an ignored value", R"({"x":{"a":1,"a":2},"version":"0.2.0"})", plain},
        {"version not parsed here", R"({"version":"not a version"})",
         Release{"not a version", std::nullopt}},
        {"empty object", "{}", std::nullopt},
        {"notes without version", R"({"notes":"fixes"})", std::nullopt},
        {"version twice", R"({"version":"0.2.0","version":"0.3.0"})", std::nullopt},
        {"notes twice", R"({"version":"0.2.0","notes":null,"notes":"x"})", std::nullopt},
        {"other key twice", R"({"version":"0.2.0","x":1,"x":1})", std::nullopt},
        {"version as number", R"({"version":0.2})", std::nullopt},
        {"version as integer", R"({"version":2})", std::nullopt},
        {"version null", R"({"version":null})", std::nullopt},
        {"version as array", R"({"version":["0.2.0"]})", std::nullopt},
        {"version as object", R"({"version":{}})", std::nullopt},
        {"version as boolean", R"({"version":true})", std::nullopt},
        {"notes as object", R"({"version":"0.2.0","notes":{}})", std::nullopt},
        {"notes as array", R"({"version":"0.2.0","notes":["x"]})", std::nullopt},
        {"notes as number", R"({"version":"0.2.0","notes":1})", std::nullopt},
        {"notes as boolean", R"({"version":"0.2.0","notes":false})", std::nullopt},
        // Array form.
        {"array with null notes", R"(["0.2.0",null])", plain},
        {"array with notes", R"(["0.2.0","fixes"])", noted},
        {"array of one", R"(["0.2.0"])", std::nullopt},
        {"empty array", "[]", std::nullopt},
        {"array of three", R"(["0.2.0",null,null])", std::nullopt},
        {"array with a number version", R"([2,null])", std::nullopt},
        {"array with object notes", R"(["0.2.0",{}])", std::nullopt},
        // Other top-level values.
        {"string", R"("0.2.0")", std::nullopt},
        {"number", "1", std::nullopt},
        {"null", "null", std::nullopt},
        // What may follow.
        {"trailing line feed", "{\"version\":\"0.2.0\"}\n", plain},
        {"trailing white space", "{\"version\":\"0.2.0\"} \t\r\n ", plain},
        {"leading white space", " \r\n\t{\"version\":\"0.2.0\"}", plain},
        {"second value", R"({"version":"0.2.0"}{"version":"0.3.0"})", std::nullopt},
        {"trailing text", R"({"version":"0.2.0"}x)", std::nullopt},
        {"trailing form feed", "{\"version\":\"0.2.0\"}\f", std::nullopt},
        {"trailing nul", std::string("{\"version\":\"0.2.0\"}\0", 20), std::nullopt},
        // Not JSON.
        {"empty", "", std::nullopt},
        {"only white space", " \n", std::nullopt},
        {"truncated", R"({"version":"0.2.0")", std::nullopt},
        {"trailing comma", R"({"version":"0.2.0",})", std::nullopt},
        {"comment", R"({"version":"0.2.0"/* x */})", std::nullopt},
        {"single quotes", R"({'version':'0.2.0'})", std::nullopt},
        {"ill-formed UTF-8 in notes", "{\"version\":\"0.2.0\",\"notes\":\"\xC3\x28\"}",
         std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"0.2.0\"}", std::nullopt},
    };
}

TEST(DecodeRelease, Table) {
    for (const auto& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_release(c.json);
        // The ASSERT checks guard the access to the value or error that follows. A failing one
        // leaves the whole test, so later rows do not run; the trace names the row that stopped
        // it.
        if (c.expected) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
            EXPECT_EQ(*decoded, *c.expected);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_FALSE(decoded.error().message.empty());
        }
    }
}

TEST(DecodeRelease, SyntaxErrorsCarryTheReadersText) {
    const auto decoded = decode_release(R"({"version":"0.2.0"} 1)");
    ASSERT_FALSE(decoded.has_value());
    // The object itself is complete, so the failure comes from the 1 after it. The host tests
    // recognise a body that is not JSON by this same piece of text.
    EXPECT_NE(decoded.error().message.find("parse error"), std::string::npos)
        << decoded.error().message;
}

TEST(SkipByteOrderMark, SkipsExactlyOne) {
    EXPECT_EQ(skip_byte_order_mark("\xEF\xBB\xBF{}"), "{}");
    // The second mark has to survive: it is what makes the "two byte-order marks" body fail in
    // read_manifest.
    EXPECT_EQ(skip_byte_order_mark("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "\xEF\xBB\xBF{}");
    // A partial mark is left alone, here and in the next check, where the input is shorter than a
    // whole mark.
    EXPECT_EQ(skip_byte_order_mark("\xEF\xBB{}"), "\xEF\xBB{}");
    EXPECT_EQ(skip_byte_order_mark("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(skip_byte_order_mark(""), "");
}

struct ReadCase {
    const char* name;
    std::string body;
    const char* version; // canonical text, or nullptr: must fail
};

TEST(ReadManifest, Table) {
    // A std::string, so that + can join it to the raw literals; two literals cannot be added.
    const std::string bom = "\xEF\xBB\xBF";
    // The number rows sit on either side of the 64-bit edge: 18446744073709551615 is read, one
    // more fails. A body holding only the mark is empty once stripped and fails like the empty
    // one.
    const std::vector<ReadCase> cases = {
        {"plain", R"({"version":"0.2.0"})", "0.2.0"},
        {"one byte-order mark", bom + R"({"version":"0.2.0"})", "0.2.0"},
        {"two byte-order marks", bom + bom + R"({"version":"0.2.0"})", nullptr},
        {"pre-release and build", R"({"version":"0.2.0-beta.1+7"})", "0.2.0-beta.1+7"},
        {"largest numbers", R"({"version":"18446744073709551615.0.18446744073709551615"})",
         "18446744073709551615.0.18446744073709551615"},
        {"leading v", R"({"version":"v0.2.0"})", nullptr},
        {"two numbers", R"({"version":"0.2"})", nullptr},
        {"trailing space", R"({"version":"0.2.0 "})", nullptr},
        {"leading space", R"({"version":" 0.2.0"})", nullptr},
        {"leading zero", R"({"version":"01.2.0"})", nullptr},
        {"leading zero in pre-release", R"({"version":"0.2.0-01"})", nullptr},
        {"empty identifier", R"({"version":"0.2.0-beta..1"})", nullptr},
        {"beyond 64 bits", R"({"version":"18446744073709551616.0.0"})", nullptr},
        {"version as number", R"({"version":0.2})", nullptr},
        {"empty", "", nullptr},
        {"only a byte-order mark", bom, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_manifest(c.body);
        if (c.version) {
            ASSERT_TRUE(read.has_value()) << read.error().message;
            // Comparing the text also covers build metadata, so the "+7" must be kept although it
            // has no part in precedence.
            EXPECT_EQ(weft::to_string(read->version), c.version);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_FALSE(read.error().message.empty());
            // A malformed manifest and a malformed version alike.
            EXPECT_EQ(read.error().kind, weft::ErrorKind::invalid_input);
        }
    }
}

TEST(ReadManifest, KeepsTheNotes) {
    // In the raw literal \n is a JSON escape of two characters; the expected text below holds the
    // real line feed it decodes to.
    const auto read = read_manifest(R"(["1.0.0","第一行\n第二行"])");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->notes, std::optional<std::string>("第一行\n第二行"));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(read->version, (weft::Version{1, 0, 0, {}, {}}));
}

} // namespace
} // namespace tevlora::updates
