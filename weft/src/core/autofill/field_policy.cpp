#include "field_policy.hpp"

#include <algorithm>
#include <array>

namespace weft::autofill {
namespace {

constexpr std::array text_like{"text", "search", "email", "tel", "url", "number"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether one autocomplete token keeps a field out: "off", any card field ("cc-name",
// "cc-number", ...), one-time codes and passwords.
bool forbidding_token(std::string_view token) {
    return token == "off" || token.starts_with("cc-") || token == "one-time-code" ||
           token == "current-password" || token == "new-password";
}

bool autocomplete_forbids(std::string_view tokens) {
    std::string text(tokens);
    std::ranges::transform(text, text.begin(), lower);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto start = rest.find_first_not_of(" \t\n\f\r");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        auto end = rest.find_first_of(" \t\n\f\r");
        if (forbidding_token(rest.substr(0, end))) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return false;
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

bool field_takes_part(const FieldFacts& field) {
    if (field.name.empty() || field.name.size() > max_name_bytes) return false;
    bool valid;
    utf8_length(field.name, valid);
    if (!valid) return false;
    if (std::ranges::find(text_like, field.type) == text_like.end()) return false;
    return !autocomplete_forbids(field.autocomplete) &&
           !autocomplete_forbids(field.form_autocomplete);
}

bool value_may_be_remembered(std::string_view value) {
    if (value.empty()) return false;
    bool valid;
    std::size_t length = utf8_length(value, valid);
    return valid && length <= max_value_chars;
}

} // namespace weft::autofill
