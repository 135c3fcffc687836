/*
 * Checks the text messages that carry form reports from a page and fill orders to it, along with
 * the helpers for origins, frame paths and field boxes. Two valid messages serve as patterns:
 * tests decode them as they stand, and replaced() changes one part at a time to show that the
 * decoder refuses the result. Reports and fills also go through the encoder and back, where the
 * decoded value has to equal the one put in. The decoders are strict, so an unknown key, a missing
 * key or a value out of range refuses the whole message instead of being repaired.
 */
#include "core/autofill/form_messages.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>

namespace weft::autofill {
namespace {

// A complete focus report that the decoder accepts. Its values differ from the defaults where that
// helps to notice a mix-up, such as a fractional coordinate, an opacity of 0.5 and Chinese text.
// The refusal cases search for exact pieces of this text, so a change in its spelling or spacing
// has to be made there too.
const std::string focus =
    R"({"kind":"focus","field":7,"main":true,"origin":"http://127.0.0.1:47480","name":"customer",)"
    R"("type":"text","autocomplete":"","form_autocomplete":"","id":"c1","label":"客户",)"
    R"("was_password":false,"value":"张","rect":[10,20.5,300,24],"by_user":true,"opacity":0.5,)"
    R"("covered":false})";

const std::string submit =
    R"({"kind":"submit","main":true,"origin":"https://a.example","activation":true,)"
    R"("gesture":"enter","fields":[{"name":"n","type":"text","autocomplete":"",)"
    R"("form_autocomplete":"","id":"","label":"","was_password":false,"value":"v","typed":true}]})";

// Replaces the first occurrence only. When `from` is not found the text comes back unchanged, and
// the expectation reports it; otherwise a case that expects acceptance would pass without having
// tested its change.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(AutofillMessages, DecodesEachKindAndEncodesItBack) {
    auto report = decode_page_report(focus);
    ASSERT_TRUE(report) << report.error().message;
    // std::get throws if the report was decoded as another alternative, so this line also checks
    // the kind of message.
    const auto& field = std::get<FieldReport>(*report);
    EXPECT_EQ(field.kind, FieldReport::Kind::focus);
    EXPECT_EQ(field.field, 7u);
    EXPECT_TRUE(field.main_frame);
    EXPECT_EQ(field.origin, "http://127.0.0.1:47480");
    EXPECT_EQ(field.facts, (FieldFacts{"customer", "text", "", "", "c1", "客户", false}));
    EXPECT_EQ(field.value, "张");
    EXPECT_EQ(field.rect, (Rect{10, 20.5, 300, 24}));
    EXPECT_TRUE(field.by_user);
    EXPECT_EQ(field.opacity, 0.5);
    EXPECT_FALSE(field.covered);
    auto submitted = decode_page_report(submit);
    ASSERT_TRUE(submitted) << submitted.error().message;
    // The fields left out of FieldFacts are the empty id and label and a false was_password, which
    // the message spells out.
    EXPECT_EQ(*submitted, PageReport(FormSubmitted{true,
                                                   "https://a.example",
                                                   {{FieldFacts{"n", "text", "", ""}, "v", true}},
                                                   true,
                                                   SubmitGesture::enter}));

    // Covers each alternative of the report, with its edge values: a form without fields, an IPv6
    // origin, an opacity of 0 with a covered field, text that was not typed, and each gesture. The
    // first entry is the report decoded above, so its values pass through the encoder as well.
    const PageReport reports[] = {
        *report,
        FieldReport{FieldReport::Kind::input, 9, false, "weft://localhost",
                    FieldFacts{"email", "email", "email", "on"}, "a@b.example", Rect{0, 0, 1, 1}},
        FieldLeft{42},
        FormSubmitted{true,
                      "https://shop.example",
                      {{FieldFacts{"customer", "text", "", ""}, "张伟"},
                       {FieldFacts{"email", "email", "", ""}, "zw@shop.example"}}},
        FormSubmitted{false, "http://[::1]:8080", {}},
        FieldReport{FieldReport::Kind::focus, 2, true, "https://shop.example",
                    FieldFacts{"pin", "text", "", "", "pin-1", "PIN 码", true}, "",
                    Rect{1, 2, 3, 4}, false, 0, true},
        FormSubmitted{true,
                      "https://shop.example",
                      {{FieldFacts{"q", "search", "", "", "", "", false}, "x", false}},
                      false,
                      SubmitGesture::click},
        FormSubmitted{true, "https://shop.example", {}, true, SubmitGesture::other},
        FrameGesture{FrameGesture::Kind::click, false, "https://frame.example:8443"},
        FrameGesture{FrameGesture::Kind::key, true, "weft://localhost"},
    };
    // Values are compared and not texts, so the encoder is free to choose the order of its keys.
    for (const auto& original : reports) {
        auto again = decode_page_report(encode_page_report(original));
        ASSERT_TRUE(again) << again.error().message << " in " << encode_page_report(original);
        EXPECT_EQ(*again, original);
    }

    FillField fill{3, "weft://localhost", "王芳"};
    auto decoded = decode_fill(encode_fill(fill));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, fill);
}

TEST(AutofillMessages, RefusesEverythingElse) {
    std::string chinese_201;
    // Each of these characters takes three bytes in UTF-8, so 201 of them are 603 bytes. Dropping
    // the first three bytes below leaves exactly 200 characters. Since 600 bytes are accepted
    // further down, the limit of 200 does not count bytes.
    for (int i = 0; i < 201; ++i)
        chinese_201 += "张";
    std::string chinese_200 = chinese_201.substr(3);
    // Deep nesting has to come back as an ordinary refusal and must not exhaust the stack.
    std::string deep = std::string(100000, '[');
    // Each of the 65 fields is valid by itself and the message is far shorter than the overlong
    // one below, so it is the number of fields that gets it refused.
    std::string fields_65 = R"({"kind":"submit","main":true,"origin":"https://a.example",)"
                            R"("activation":true,"gesture":"click","fields":[)";
    for (int i = 0; i < 65; ++i)
        fields_65 += std::string(i ? "," : "") +
                     R"({"name":"n","type":"text","autocomplete":"","form_autocomplete":"",)"
                     R"("id":"","label":"","was_password":false,"value":"v","typed":true})";
    fields_65 += "]}";
    const std::string gesture =
        R"({"kind":"gesture","input":"click","main":false,"origin":"https://f.example"})";
    // Field numbers have to be positive whole numbers; 9007199254740992 is 2 to the power of 53,
    // the first integer beyond the range that JavaScript calls safe. Origins have to be in
    // serialized form, so "null", a final slash, capitals, user names and ports outside 1 to 65535
    // are refused. Text has to be valid Unicode, which rules out the byte 0xFF and lone
    // surrogates. Nothing may follow the object, and the last entry is well-formed JSON that is
    // refused for its 70,000 spaces.
    const std::string refused[] = {
        "",
        "null",
        "[]",
        "{}",
        deep,
        R"({"kind":"blur"})",
        R"({"kind":"blur","field":0})",
        R"({"kind":"blur","field":-1})",
        R"({"kind":"blur","field":1.5})",
        R"({"kind":"blur","field":"1"})",
        R"({"kind":"blur","field":9007199254740992})",
        R"({"kind":"blur","field":1,"extra":true})",
        R"({"kind":"leave","field":1})",
        R"({"kind":["blur"],"field":1})",
        replaced(focus, R"("main":true)", R"("main":1)"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")", R"("origin":"null")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")",
                 R"("origin":"http://127.0.0.1:47480/")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")", R"("origin":"HTTP://a.example")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")", R"("origin":"http://u@a.example")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")", R"("origin":"http://a.example:0")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")",
                 R"("origin":"http://a.example:65536")"),
        replaced(focus, R"("origin":"http://127.0.0.1:47480")", R"("origin":"http://")"),
        replaced(focus, R"("value":"张")", R"("value":")" + chinese_201 + "\""),
        replaced(focus, R"("value":"张")", R"("value":"\ud800")"),
        replaced(focus, R"("value":"张")", "\"value\":\"\xff\""),
        replaced(focus, R"("name":"customer")", R"("name":")" + std::string(101, 'n') + "\""),
        replaced(focus, R"("type":"text")", R"("type":null)"),
        replaced(focus, R"("rect":[10,20.5,300,24])", R"("rect":[10,20.5,300])"),
        replaced(focus, R"("rect":[10,20.5,300,24])", R"("rect":[10,20.5,-300,24])"),
        replaced(focus, R"("rect":[10,20.5,300,24])", R"("rect":[1e300,20.5,300,24])"),
        replaced(focus, R"("rect":[10,20.5,300,24])", R"("rect":[10,"20",300,24])"),
        replaced(focus, R"(,"form_autocomplete":"")", ""),
        replaced(focus, R"("was_password":false)", R"("was_password":0)"),
        replaced(focus, R"("label":"客户")", R"("label":")" + std::string(301, 'l') + "\""),
        replaced(focus, R"("id":"c1")", R"("id":")" + std::string(301, 'i') + "\""),
        replaced(focus, R"("by_user":true)", R"("by_user":"yes")"),
        replaced(focus, R"("opacity":0.5)", R"("opacity":1.5)"),
        replaced(focus, R"("opacity":0.5)", R"("opacity":-0.1)"),
        replaced(focus, R"("opacity":0.5)", R"("opacity":"1")"),
        replaced(focus, R"(,"covered":false)", ""),
        // A lone surrogate is no text: the extension's script reports such a field as left,
        // and replaces one in a label.
        replaced(focus, R"("label":"客户")", R"("label":"\udc00")"),
        replaced(submit, R"("gesture":"enter")", R"("gesture":"script")"),
        replaced(submit, R"("activation":true)", R"("activation":null)"),
        replaced(submit, R"(,"typed":true)", ""),
        replaced(submit, R"("typed":true)", R"("typed":1)"),
        replaced(gesture, R"("input":"click")", R"("input":"wheel")"),
        replaced(gesture, R"("origin":"https://f.example")", R"("origin":"null")"),
        replaced(gesture, R"("main":false)", R"("main":false,"repeat":true)"),
        focus + " {}",
        fields_65,
        R"({"kind":"submit","main":true,"origin":"https://a.example","fields":{}})",
        R"({"kind":"submit","main":true,"origin":"https://a.example","fields":[1]})",
        R"({"kind":"submit","main":true,"origin":"https://a.example","fields":[{"name":"n"}]})",
        "{\"kind\":\"blur\",\"field\":1" + std::string(70000, ' ') + "}",
    };
    // Only the first 200 bytes are printed, because some of the refused texts are very long.
    for (const auto& text : refused)
        EXPECT_FALSE(decode_page_report(text)) << text.substr(0, 200);
    // The counterpart to the refusals: a value of exactly 200 characters passes, and so do the
    // unchanged gesture and submit messages, which shows that their variants fail because of the
    // changed part.
    EXPECT_TRUE(decode_page_report(
        replaced(focus, R"("value":"张")", R"("value":")" + chinese_200 + "\"")));
    EXPECT_TRUE(decode_page_report(gesture));
    EXPECT_TRUE(decode_page_report(submit));

    // In order: no value, the kind of another message, an opaque origin, field number 0, and a
    // value one character over the limit. Fills thus keep the same rules for numbers, origins and
    // lengths as reports.
    const std::string refused_fills[] = {
        R"({"kind":"fill","field":1,"origin":"https://a.example"})",
        R"({"kind":"focus","field":1,"origin":"https://a.example","value":"x"})",
        R"({"kind":"fill","field":1,"origin":"null","value":"x"})",
        R"({"kind":"fill","field":0,"origin":"https://a.example","value":"x"})",
        R"({"kind":"fill","field":1,"origin":"https://a.example","value":")" + chinese_201 + "\"}",
    };
    for (const auto& text : refused_fills)
        EXPECT_FALSE(decode_fill(text)) << text;
}

TEST(AutofillMessages, KnowsSerializedOrigins) {
    // A port is optional, an IPv6 host stands in brackets, and an international name appears in
    // its ASCII form.
    for (const char* good : {"https://a.example", "http://127.0.0.1:47480", "weft://localhost",
                             "http://[::1]:8080", "https://xn--fiq228c.example", "http://a:1"})
        EXPECT_TRUE(is_serialized_origin(good)) << good;
    // Only scheme, host and port may appear, spelled in the one way a browser would write them.
    // That excludes capitals, a path, query, fragment or user name, a colon without a port, a port
    // with a leading zero such as 08080 or above 65535 such as 99999, and a scheme that starts
    // with a digit.
    for (const char* bad :
         {"", "null", "a.example", "://a.example", "1http://a", "https://", "https://A.example",
          "https://a.example/", "https://a.example:", "https://a.example:08080",
          "https://a.example:99999", "https://a b", "https://[]", "https://[::1", "https://[::1]x",
          "https://a.example?x", "https://user@a.example", "https://a.example#x"})
        EXPECT_FALSE(is_serialized_origin(bad)) << bad;
}

TEST(AutofillMessages, ReadsFramePathsStrictly) {
    std::string deepest, zeros;
    // Builds two paths of the greatest depth allowed, one with the longest steps and one with the
    // shortest. Adding a step to the short one gives a text that uses two characters a step
    // instead of four, so a limit on the text's length alone would not catch it; the steps have to
    // be counted.
    for (std::size_t i = 0; i < max_frame_depth; ++i) {
        deepest += std::string(i ? "," : "") + "999";
        zeros += std::string(i ? "," : "") + "0";
    }
    // One step more than the deepest, short or long.
    const std::string too_deep = zeros + ",0", too_long = deepest + ",0";
    // The empty text is a valid path with no steps, not an error.
    const std::pair<std::string, FramePath> read[] = {
        {"", {}},
        {"0", {0}},
        {"3,0,12", {3, 0, 12}},
        {"999", {999}},
        {deepest, FramePath(max_frame_depth, 999)},
    };
    for (const auto& [text, steps] : read) {
        auto path = decode_frame_path(text);
        ASSERT_TRUE(path) << text << ": " << path.error().message;
        EXPECT_EQ(*path, steps) << text;
        // Encoding gives back the same text, so each path has a single spelling. This is why "01"
        // and "00" are refused below although they could be read as numbers.
        EXPECT_EQ(encode_frame_path(*path), text);
    }
    // A step goes up to 999, so "1000" is just over the limit, and the 1000 digits at the end must
    // not overflow on the way to a refusal. The entry with an explicit length of 2 keeps its NUL
    // character; built from the plain literal it would be the valid path "1".
    const std::string refused[] = {"1000",
                                   "-1",
                                   "1,",
                                   ",1",
                                   "1,,2",
                                   " 1",
                                   "1 ",
                                   "01",
                                   "00",
                                   "1.5",
                                   "1e2",
                                   "a",
                                   "null",
                                   "[1]",
                                   "0x1",
                                   std::string("1\0", 2),
                                   too_deep,
                                   too_long,
                                   std::string(1000, '1')};
    for (const auto& bad : refused)
        EXPECT_FALSE(decode_frame_path(bad)) << bad;
}

TEST(AutofillMessages, MovesABoxWithinBounds) {
    // The distance is cut to the bounds first and the sum after that. For x, 1e300 becomes
    // max_coordinate, and adding 10 goes over the bound, so the result is max_coordinate. For y,
    // -1e300 becomes -max_coordinate, and adding 20 stays within the bounds, which gives 20 -
    // max_coordinate. Width and height stay as they are.
    const Rect field{10, 20, 300, 24};
    EXPECT_EQ(moved_by(field, 8.5, 130), (Rect{18.5, 150, 300, 24}));
    EXPECT_EQ(moved_by(field, -10, -20), (Rect{0, 0, 300, 24}));
    // Far distances are cut at the bounds the window's decoder takes.
    EXPECT_EQ(moved_by(field, 1e300, -1e300), (Rect{max_coordinate, 20 - max_coordinate, 300, 24}));
    EXPECT_EQ(moved_by(Rect{max_coordinate, 0, 1, 1}, max_coordinate, 0),
              (Rect{max_coordinate, 0, 1, 1}));
    // Not a number and infinity give no box at all, while a huge finite distance is merely cut.
    // Cutting would not help with NaN, which compares false with both bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [dx, dy] : {std::pair{nan, 0.0}, {0.0, nan}, {inf, 0.0}, {0.0, -inf}})
        EXPECT_FALSE(moved_by(field, dx, dy)) << dx << ", " << dy;
    // A moved box is one the window takes.
    auto placed = moved_by(field, 1e300, 1e300);
    ASSERT_TRUE(placed);
    // The box now has both coordinates at max_coordinate and is still 300 wide and 24 high. The
    // decoder has to accept it although its far edges lie beyond the bound, or a field moved that
    // far would lose its report.
    FieldReport report{FieldReport::Kind::input,
                       1,
                       false,
                       "http://a.example",
                       FieldFacts{"customer", "text", "", ""},
                       "张",
                       *placed};
    EXPECT_TRUE(decode_page_report(encode_page_report(report)));
}

} // namespace
} // namespace weft::autofill
