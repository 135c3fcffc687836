#include "field_policy.hpp"

#include <algorithm>
#include <array>

namespace weft::autofill {
namespace {

constexpr std::array text_like{"text", "search", "email", "tel", "url", "number"};

// Words that, as a whole word of a name, id or label, mark a secret field.
constexpr std::array secret_words{"pw",   "pwd",  "pass", "passwd", "password", "pin",
                                  "otp",  "totp", "hotp", "cvv",    "cvc",      "cvv2",
                                  "cvc2", "csc",  "cvn",  "ccv",    "2fa",      "mfa"};
// Text that, anywhere in the letters and digits of a name, id or label run together, marks a
// secret field: "card_code", "cardCode" and "Card code" all read "cardcode".
constexpr std::array secret_runs{
    "password",    "passwd",    "passcode",         "passphrase",        "securitycode",
    "securitypin", "cardcode",  "cardverification", "cardsecurity",      "verificationcode",
    "verifycode",  "verifcode", "onetimecode",      "onetimepass",       "onetimepin",
    "authcode",    "smscode",   "otpcode",          "mfacode",           "twofactor",
    "cardnumber",  "cardnum",   "cardno",           "creditcard",        "debitcard",
    "ccnumber",    "ccnum",     "securecode",       "authenticationcode"};
// Chinese words for a password, a verification or one-time code, a card's security code and a
// card number, in simplified and traditional characters.
constexpr std::array secret_chinese{"密码",   "密碼",   "口令",   "验证码", "驗證碼", "校验码",
                                    "校驗碼", "动态码", "動態碼", "安全码", "安全碼", "卡号",
                                    "卡號",   "信用卡", "银行卡", "銀行卡", "识别码", "識別碼"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Calls `each` with every whitespace-separated token of an autocomplete attribute, lower case.
template <typename Each> bool any_token(std::string_view tokens, Each each) {
    std::string text(tokens);
    std::ranges::transform(text, text.begin(), lower);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto start = rest.find_first_not_of(" \t\n\f\r");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        auto end = rest.find_first_of(" \t\n\f\r");
        if (each(rest.substr(0, end))) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return false;
}

// Autocomplete tokens for passwords, one-time codes and any card detail ("cc-name",
// "cc-number", "cc-csc", ...).
bool secret_token(std::string_view token) {
    return token.starts_with("cc-") || token == "one-time-code" || token == "current-password" ||
           token == "new-password";
}

bool turns_off(std::string_view tokens) {
    return any_token(tokens, [](std::string_view token) { return token == "off"; });
}

// The decimal value of one digit at `text[i]`: ASCII or full-width (U+FF10..U+FF19), with its
// length in bytes; -1 when there is none.
int digit_at(std::string_view text, std::size_t i, std::size_t& length) {
    if (text[i] >= '0' && text[i] <= '9') {
        length = 1;
        return text[i] - '0';
    }
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (i + 2 < text.size() && byte(0) == 0xEF && byte(1) == 0xBC && byte(2) >= 0x90 &&
        byte(2) <= 0x99) {
        length = 3;
        return byte(2) - 0x90;
    }
    return -1;
}

// The length of a separator allowed between a card number's digits at `text[i]`: a space, a
// dash, an ideographic space or a full-width dash; 0 for none.
std::size_t separator_at(std::string_view text, std::size_t i) {
    if (text[i] == ' ' || text[i] == '-') return 1;
    if (text.substr(i).starts_with("\xE3\x80\x80") || text.substr(i).starts_with("\xEF\xBC\x8D"))
        return 3;
    return 0;
}

} // namespace

std::size_t utf8_length(std::string_view text, bool& valid) {
    std::size_t count = 0;
    valid = false;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t code;
        if (byte < 0x80) {
            extra = 0;
            code = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            code = byte & 0x07;
        } else {
            return count;
        }
        if (i + extra >= text.size() && extra > 0) return count;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return count;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return count;
        i += extra + 1;
        ++count;
    }
    valid = true;
    return count;
}

bool names_a_secret(std::string_view text) {
    for (const char* word : secret_chinese)
        if (text.find(word) != std::string_view::npos) return true;
    // The ASCII words of the text, split at anything else and where a lower-case letter meets
    // an upper-case one ("cardCode"), and all of them run together.
    std::string run;
    std::string word;
    auto end_word = [&] {
        bool secret = std::ranges::find(secret_words, word) != secret_words.end();
        run += word;
        word.clear();
        return secret;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!ascii_alnum(c)) {
            if (end_word()) return true;
            continue;
        }
        if (c >= 'A' && c <= 'Z' && i > 0 && text[i - 1] >= 'a' && text[i - 1] <= 'z')
            if (end_word()) return true;
        word += lower(c);
    }
    if (end_word()) return true;
    return std::ranges::any_of(
        secret_runs, [&](const char* part) { return run.find(part) != std::string::npos; });
}

bool field_is_secret(const FieldFacts& field) {
    return field.type == "password" || field.was_password ||
           any_token(field.autocomplete, secret_token) || names_a_secret(field.name) ||
           names_a_secret(field.id) || names_a_secret(field.label);
}

bool is_card_number(std::string_view value) {
    // The digits from the last: Luhn doubles every second one from the right.
    int digits[19];
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size();) {
        std::size_t length = 0;
        int digit = digit_at(value, i, length);
        if (digit >= 0) {
            if (count == std::size(digits)) return false;
            digits[count++] = digit;
            i += length;
        } else if (std::size_t skip = separator_at(value, i)) {
            i += skip;
        } else {
            return false;
        }
    }
    if (count < 13) return false;
    int sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        int digit = digits[count - 1 - k];
        if (k % 2 == 1) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    return sum % 10 == 0;
}

bool field_takes_part(const FieldFacts& field) {
    if (field.name.empty() || field.name.size() > max_name_bytes) return false;
    bool valid;
    utf8_length(field.name, valid);
    if (!valid) return false;
    if (std::ranges::find(text_like, field.type) == text_like.end()) return false;
    return !turns_off(field.autocomplete) && !turns_off(field.form_autocomplete) &&
           !field_is_secret(field);
}

bool value_may_be_remembered(std::string_view value) {
    if (value.empty()) return false;
    bool valid;
    std::size_t length = utf8_length(value, valid);
    if (!valid || length > max_value_chars) return false;
    // A control character (a NUL among them) is nothing a user types into a line of text.
    if (std::ranges::any_of(value, [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; }))
        return false;
    return !is_card_number(value);
}

bool entry_may_be_kept(std::string_view field, std::string_view value) {
    bool valid;
    utf8_length(field, valid);
    return valid && !field.empty() && field.size() <= max_name_bytes && !names_a_secret(field) &&
           value_may_be_remembered(value);
}

} // namespace weft::autofill
