#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace weft::autofill {

// The longest value that is remembered or offered, in characters (Unicode code points).
inline constexpr std::size_t max_value_chars = 200;
// The longest field name that is kept, in bytes.
inline constexpr std::size_t max_name_bytes = 100;

// What a page says of one of its input fields, as the engine reads it.
struct FieldFacts {
    std::string name;              // the name attribute, or the id when there is no name
    std::string type;              // the input's type as the engine normalizes it ("text", ...)
    std::string autocomplete;      // the field's autocomplete attribute, as written
    std::string form_autocomplete; // its form's autocomplete attribute; "" without a form
    bool operator==(const FieldFacts&) const = default;
};

// Whether a field may take part in autofill at all: a named text-like input (text, search,
// email, tel, url, number) whose field and form do not turn autocomplete off and that is not
// a card or one-time-code field. Passwords, hidden fields and every other type never do.
bool field_takes_part(const FieldFacts& field);

// Whether `value` may be remembered for such a field: not empty, valid UTF-8 and at most
// max_value_chars characters.
bool value_may_be_remembered(std::string_view value);

// The number of code points of valid UTF-8 text; none for invalid text.
std::size_t utf8_length(std::string_view text, bool& valid);

} // namespace weft::autofill
