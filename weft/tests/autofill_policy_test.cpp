#include "core/autofill/field_policy.hpp"

#include <gtest/gtest.h>

namespace weft::autofill {
namespace {

TEST(AutofillPolicy, OnlyNamedTextLikeFieldsThatAllowItTakePart) {
    struct Case {
        FieldFacts field;
        bool takes_part;
    };
    const Case cases[] = {
        {{"customer", "text", "", ""}, true},
        {{"q", "search", "", ""}, true},
        {{"email", "email", "email", "on"}, true},
        {{"phone", "tel", "shipping tel", ""}, true},
        {{"site", "url", "", ""}, true},
        {{"qty", "number", "", ""}, true},
        {{"customer", "text", "on", ""}, true},
        {{"pw", "password", "", ""}, false},
        {{"token", "hidden", "", ""}, false},
        {{"when", "date", "", ""}, false},
        {{"agree", "checkbox", "", ""}, false},
        {{"notes", "textarea", "", ""}, false},
        {{"", "text", "", ""}, false},
        {{std::string(101, 'n'), "text", "", ""}, false},
        {{"\xff", "text", "", ""}, false},
        {{"customer", "text", "off", ""}, false},
        {{"customer", "text", " OFF ", ""}, false},
        {{"customer", "text", "", "off"}, false},
        {{"customer", "text", "on", "off"}, false},
        {{"card", "text", "cc-number", ""}, false},
        {{"card", "text", "section-pay billing cc-exp", ""}, false},
        {{"holder", "text", "CC-Name", ""}, false},
        {{"code", "text", "one-time-code", ""}, false},
        {{"pw", "text", "current-password", ""}, false},
        {{"pw", "text", "new-password", ""}, false},
        {{"TEXT", "Text", "", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_takes_part(c.field), c.takes_part)
            << c.field.name << " " << c.field.type << " [" << c.field.autocomplete << "] ["
            << c.field.form_autocomplete << "]";
}

TEST(AutofillPolicy, RemembersValuesOfAtMost200Characters) {
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "张";
    EXPECT_TRUE(value_may_be_remembered("a"));
    EXPECT_TRUE(value_may_be_remembered(chinese));
    EXPECT_TRUE(value_may_be_remembered(std::string(200, 'x')));
    EXPECT_FALSE(value_may_be_remembered(""));
    EXPECT_FALSE(value_may_be_remembered(chinese + "a"));
    EXPECT_FALSE(value_may_be_remembered(std::string(201, 'x')));
    EXPECT_FALSE(value_may_be_remembered("\xe5\xbc"));     // cut in the middle of a character
    EXPECT_FALSE(value_may_be_remembered("\xc0\xaf"));     // overlong
    EXPECT_FALSE(value_may_be_remembered("\xed\xa0\x80")); // a surrogate
    EXPECT_FALSE(value_may_be_remembered("\xf4\x90\x80\x80"));
}

TEST(AutofillPolicy, CountsCodePoints) {
    bool valid = false;
    EXPECT_EQ(utf8_length("a张😀", valid), 3u);
    EXPECT_TRUE(valid);
    EXPECT_EQ(utf8_length("ab\x80", valid), 2u);
    EXPECT_FALSE(valid);
}

} // namespace
} // namespace weft::autofill
