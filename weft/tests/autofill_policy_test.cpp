/*
 * Pins down which form fields autofill takes part in and which values it may keep, by running
 * example inputs through the policy functions and comparing the verdicts. The rules overlap: a
 * card number is refused as a value to remember and again as a stored entry, so a change to one
 * rule can fail several tests. The value limit is counted in code points although the input
 * arrives as bytes, and malformed UTF-8 is refused. The tests share no state and may run in any
 * order.
 */
#include "core/autofill/field_policy.hpp"

#include <gtest/gtest.h>

namespace weft::autofill {
namespace {

TEST(AutofillPolicy, OnlyNamedTextLikeFieldsThatAllowItTakePart) {
    struct Case {
        // Filled by position, so the rows depend on the order of the members: name, type, the
        // field's own autocomplete, the form's, then id, label and the flag for a former password
        // field. Rows with four values leave the rest at their defaults.
        FieldFacts field;
        bool takes_part;
    };
    // Refused rows mostly differ from an accepted one in a single fact, which shows the rule at
    // work. An "off" on the form wins over "on" on the field, " OFF " counts despite case and
    // spaces, and one card token in a longer autocomplete list is enough.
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
        // Secrets: a field that was a password field, or that its name, id or label says
        // holds a password, a card code, a card number or a one-time code.
        {{"shown", "text", "", "", "", "", true}, false},
        {{"password", "text", "", ""}, false},
        {{"userPassword", "text", "", ""}, false},
        {{"login_pwd", "text", "", ""}, false},
        {{"f1", "text", "", "", "pass", "", false}, false},
        {{"cardCode", "tel", "", ""}, false},
        {{"card-security-code", "text", "", ""}, false},
        {{"cvv2", "number", "", ""}, false},
        {{"f2", "text", "", "", "", "Card number", false}, false},
        {{"otp", "number", "", ""}, false},
        {{"f3", "text", "", "", "", "Enter your one-time code", false}, false},
        {{"sms_verify_code", "tel", "", ""}, false},
        {{"PIN", "tel", "", ""}, false},
        {{"f4", "text", "", "", "", "请输入密码", false}, false},
        {{"f5", "text", "", "", "", "短信验证码", false}, false},
        {{"f6", "text", "", "", "", "安全码（卡背面三位）", false}, false},
        {{"f7", "text", "", "", "", "信用卡号", false}, false},
        {{"f8", "text", "", "", "", "驗證碼", false}, false},
        {{"f9", "text", "", "", "", "PIN码", false}, false},
        {{"code", "text", "cc-csc", ""}, false},
        {{"code", "text", "section-a webauthn current-password", ""}, false},
        // Words that only contain such letters are not secrets.
        {{"shipping", "text", "", "", "spinner", "Passenger count", false}, true},
        {{"coupon_code", "text", "", "", "", "优惠码", false}, true},
        {{"company", "text", "", "", "", "公司名称", false}, true},
        {{"zip", "text", "", "", "", "Postal code", false}, true},
        {{"order_no", "text", "", "", "", "订单号", false}, true},
    };
    // The message leaves out id, label and the flag, so rows that differ in those need distinct
    // names, such as f1 to f9, to be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(field_takes_part(c.field), c.takes_part)
            << c.field.name << " " << c.field.type << " [" << c.field.autocomplete << "] ["
            << c.field.form_autocomplete << "]";
}

// Luhn doubles every second digit from the right and wants a sum divisible by 10. For
// 4111111111111111 that is 8 + 7 × 2 + 8 × 1 = 30; with a last digit of 2 it is 31 and fails.
TEST(AutofillPolicy, CardNumbersAreLuhnValidRunsOf13To19Digits) {
    // Spaces and dashes may separate digits, in full width too. Another character refuses the
    // whole text, so a number is not searched for inside a sentence.
    const std::pair<const char*, bool> cases[] = {
        {"4111111111111111", true},
        {"4111 1111 1111 1111", true},
        {"4111-1111-1111-1111", true},
        {" 4111 1111 1111 1111 ", true},
        {"378282246310005", true},     // 15 digits
        {"4222222222222", true},       // 13 digits
        {"6011111111111111110", true}, // 19 digits
        {"\xef\xbc\x94\xef\xbc\x91\xef\xbc\x91\xef\xbc\x91\xe3\x80\x80\xef\xbc\x91\xef\xbc\x91"
         "\xef\xbc\x91\xef\xbc\x91\xef\xbc\x8d"
         "1111 1111",
         true}, // full-width digits, an ideographic space and a full-width dash
        {"4111111111111112", false},     // Luhn fails
        {"411111111111", false},         // 12 digits
        {"41111111111111111110", false}, // 20 digits
        {"4111.1111.1111.1111", false},
        {"4111111111111111x", false},
        {"card 4111111111111111", false},
        {"", false},
        {"--- ---", false},
    };
    for (const auto& [value, card] : cases)
        EXPECT_EQ(is_card_number(value), card) << value;
}

TEST(AutofillPolicy, RemembersValuesOfAtMost200Characters) {
    // Each of these characters takes three bytes in UTF-8, so the string is 600 bytes long and
    // passes only if the limit counts characters.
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
    // These bytes would encode U+110000, one past the last code point, U+10FFFF.
    EXPECT_FALSE(value_may_be_remembered("\xf4\x90\x80\x80"));
    // Control characters, a NUL among them, and card numbers are never kept.
    EXPECT_FALSE(value_may_be_remembered(std::string("ab\0cd", 5)));
    EXPECT_FALSE(value_may_be_remembered("a\tb"));
    // DEL lies above the printable ASCII range, so a check for bytes below 0x20 alone would miss
    // it.
    EXPECT_FALSE(value_may_be_remembered("a\x7f"));
    EXPECT_FALSE(value_may_be_remembered("4111 1111 1111 1111"));
    EXPECT_TRUE(value_may_be_remembered("4111 1111 1111 1112"));
    // Eleven digits are two short of the shortest card number, so the Luhn sum does not matter
    // here.
    EXPECT_TRUE(value_may_be_remembered("13800138000"));
}

TEST(AutofillPolicy, WhatAStoreHoldsIsCheckedByItsFieldNameAndValue) {
    EXPECT_TRUE(entry_may_be_kept("customer", "张伟"));
    EXPECT_FALSE(entry_may_be_kept("customer", "4111111111111111"));
    // The value is harmless by itself; the name alone gets the entry refused.
    EXPECT_FALSE(entry_may_be_kept("pay_password", "hunter2"));
    EXPECT_FALSE(entry_may_be_kept("验证码", "482913"));
    // The explicit length keeps the NUL and what follows it in the string.
    EXPECT_FALSE(entry_may_be_kept("customer", std::string("a\0b", 3)));
    EXPECT_FALSE(entry_may_be_kept("", "x"));
    EXPECT_FALSE(entry_may_be_kept(std::string(101, 'n'), "x"));
}

TEST(AutofillPolicy, CountsCodePoints) {
    // Starts out false, so the first check proves that the call sets it; the second call then has
    // to clear it.
    bool valid = false;
    EXPECT_EQ(utf8_length("a张😀", valid), 3u);
    EXPECT_TRUE(valid);
    // The count stops at the stray continuation byte, leaving the two characters before it.
    EXPECT_EQ(utf8_length("ab\x80", valid), 2u);
    EXPECT_FALSE(valid);
}

} // namespace
} // namespace weft::autofill
