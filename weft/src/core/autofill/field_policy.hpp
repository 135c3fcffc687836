#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace weft::autofill {

// The longest value that is remembered or offered, in characters (Unicode code points).
inline constexpr std::size_t max_value_chars = 200;
// The longest field name that is kept, in bytes.
inline constexpr std::size_t max_name_bytes = 100;
// The longest id and label text a field report carries, in bytes: the extension cuts them to
// 100 UTF-16 units, at most three bytes each.
inline constexpr std::size_t max_id_bytes = 300;
inline constexpr std::size_t max_label_bytes = 300;

// What a page says of one of its input fields, as the engine reads it.
struct FieldFacts {
    std::string name;              // the name attribute, or the id when there is no name
    std::string type;              // the input's type as the engine normalizes it ("text", ...)
    std::string autocomplete;      // the field's autocomplete attribute, as written
    std::string form_autocomplete; // its form's autocomplete attribute; "" without a form
    std::string id;                // the id attribute
    std::string label;             // its labels' text, aria-label and placeholder
    bool was_password = false;     // it was a password field at some moment of its document
    bool operator==(const FieldFacts&) const = default;
};

// Whether a field holds a secret: it is or was a password field, its autocomplete names a
// password, a one-time code or any card detail, or its name, id or label says password, card
// code, card number or one-time code (in English or Chinese). A secret field never takes part.
bool field_is_secret(const FieldFacts& field);

// Whether a name, id or label text says that the field holds a secret.
bool names_a_secret(std::string_view text);

// Whether `value` is a payment card number: 13 to 19 digits, with spaces or dashes between
// them, that pass the Luhn check.
bool is_card_number(std::string_view value);

// Whether a field may take part in autofill at all: a named text-like input (text, search,
// email, tel, url, number) whose field and form do not turn autocomplete off and that holds no
// secret. Passwords, hidden fields and every other type never do.
bool field_takes_part(const FieldFacts& field);

// Whether `value` may be remembered for such a field: not empty, valid UTF-8 of at most
// max_value_chars characters with no control characters, and not a card number.
bool value_may_be_remembered(std::string_view value);

// Whether an entry that the store holds, a field name and a value, may stay there under the
// rules above (the store keeps no more of a field than its name).
bool entry_may_be_kept(std::string_view field, std::string_view value);

// The number of code points of valid UTF-8 text; none for invalid text.
std::size_t utf8_length(std::string_view text, bool& valid);

} // namespace weft::autofill
