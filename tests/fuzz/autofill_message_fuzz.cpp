// Messages of the autofill extension as a hostile or broken web process could send them, fill
// requests and the frame paths the extension reads from its script: never a crash, a hang or a
// read past the input; whatever decodes is within its bounds, and encodes to a text that
// decodes to the same message.
#include "core/autofill/form_messages.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace weft::autofill;

void check(bool condition) {
    if (!condition) std::abort();
}

void check_value(const std::string& value) {
    bool valid = false;
    check(utf8_length(value, valid) <= max_value_chars && valid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto report = decode_page_report(text)) {
        check(size <= max_message_bytes);
        if (const auto* field = std::get_if<FieldReport>(&*report)) {
            check(field->field > 0 && field->field <= max_field_id);
            check(is_serialized_origin(field->origin));
            check(field->facts.name.size() <= max_name_bytes);
            check_value(field->value);
            check(field->rect.width >= 0 && field->rect.height >= 0);
        } else if (const auto* form = std::get_if<FormSubmitted>(&*report)) {
            check(is_serialized_origin(form->origin));
            check(form->fields.size() <= max_submitted_fields);
            for (const auto& submitted : form->fields)
                check_value(submitted.value);
        }
        auto again = decode_page_report(encode_page_report(*report));
        check(again && *again == *report);
    }
    if (auto fill = decode_fill(text)) {
        check(is_serialized_origin(fill->origin));
        check_value(fill->value);
        auto again = decode_fill(encode_fill(*fill));
        check(again && *again == *fill);
    }
    if (auto path = decode_frame_path(text)) {
        check(path->size() <= max_frame_depth);
        for (auto step : *path)
            check(step <= max_frame_index);
        check(encode_frame_path(*path) == text);
    }
    return 0;
}
