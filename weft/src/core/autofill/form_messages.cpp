/*
 * Turns the JSON messages about form fields into typed values and back, and refuses whatever does
 * not fit exactly. Text passes the size and depth limits before it is parsed, then its kind
 * selects a decoder. That decoder checks the full member list first and then reads each member
 * through a helper that tests its type and range; the first refusal ends the decoding. The
 * encoders write the same members but do not apply the limits. Frame paths have a plain text form
 * of their own, a list of indexes with commas between them.
 */
#include "form_messages.hpp"

#include "core/json_depth.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

namespace weft::autofill {
namespace {

using nlohmann::json;

constexpr std::size_t max_type_bytes = 32;
constexpr std::size_t max_autocomplete_bytes = 200;
constexpr std::size_t max_origin_bytes = 300;
// Messages nest at most this deep: the submission's object, its field list, a field.
constexpr std::size_t max_depth = 3;

std::unexpected<Error> malformed(const std::string& why) {
    return fail(ErrorKind::invalid_input, "autofill message: " + why);
}

Result<json> parse_object(std::string_view text) {
    if (text.size() > max_message_bytes) return malformed("too large");
    if (json_nested_deeper_than(text, max_depth)) return malformed("nested too deeply");
    // With exceptions turned off, bad JSON comes back as a discarded value and not as a throw.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return malformed("not a JSON object");
    return value;
}

// Equal counts and every listed key present leave no room for an extra member, as long as `keys`
// has no repeats. This has to run before the readers below: they use at(), which throws on a
// missing key. A key repeated in the text counts once, since the parser keeps one value per key.
Result<void> exact_keys(const json& object, std::initializer_list<const char*> keys) {
    if (object.size() != keys.size()) return malformed("unexpected members");
    for (const char* key : keys)
        if (!object.contains(key)) return malformed(std::string("no member ") + key);
    return {};
}

Result<std::string> text_of(const json& object, const char* key, std::size_t max_bytes) {
    const json& value = object.at(key);
    if (!value.is_string()) return malformed(std::string(key) + " is not a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > max_bytes) return malformed(std::string(key) + " is too long");
    return text;
}

Result<std::string> value_of(const json& object, const char* key) {
    // A UTF-8 character takes at most four bytes, so text over four times the limit is refused
    // before its characters are counted.
    auto text = WEFT_TRY(text_of(object, key, max_value_chars * 4));
    bool valid;
    if (utf8_length(text, valid) > max_value_chars || !valid)
        return malformed(std::string(key) + " is too long");
    return text;
}

Result<bool> flag_of(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_boolean()) return malformed(std::string(key) + " is not a boolean");
    return value.get<bool>();
}

Result<std::uint64_t> field_id_of(const json& object) {
    const json& value = object.at("field");
    // The parser gives the unsigned type only to whole numbers written without a minus sign or
    // fraction, so -1 and 1.0 both stop here. Zero is refused below as no valid id.
    if (!value.is_number_unsigned()) return malformed("field is not an id");
    auto id = value.get<std::uint64_t>();
    if (id == 0 || id > max_field_id) return malformed("field is out of range");
    return id;
}

// An opaque origin, which browsers write as null, has no "://" and is refused.
Result<std::string> origin_of(const json& object) {
    auto text = WEFT_TRY(text_of(object, "origin", max_origin_bytes));
    if (!is_serialized_origin(text)) return malformed("origin is not an origin");
    return text;
}

Result<Rect> rect_of(const json& object) {
    const json& value = object.at("rect");
    if (!value.is_array() || value.size() != 4) return malformed("rect is not four numbers");
    double numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!value[i].is_number()) return malformed("rect is not four numbers");
        numbers[i] = value[i].get<double>();
        if (!std::isfinite(numbers[i]) || std::fabs(numbers[i]) > max_coordinate)
            return malformed("rect is out of range");
    }
    // x and y may lie on either side of zero within the bound; width and height may be zero but
    // not less.
    if (numbers[2] < 0 || numbers[3] < 0) return malformed("rect has a negative size");
    return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

Result<FieldFacts> facts_of(const json& object) {
    FieldFacts facts;
    facts.name = WEFT_TRY(text_of(object, "name", max_name_bytes));
    facts.type = WEFT_TRY(text_of(object, "type", max_type_bytes));
    facts.autocomplete = WEFT_TRY(text_of(object, "autocomplete", max_autocomplete_bytes));
    facts.form_autocomplete =
        WEFT_TRY(text_of(object, "form_autocomplete", max_autocomplete_bytes));
    facts.id = WEFT_TRY(text_of(object, "id", max_id_bytes));
    facts.label = WEFT_TRY(text_of(object, "label", max_label_bytes));
    facts.was_password = WEFT_TRY(flag_of(object, "was_password"));
    return facts;
}

// Writes the same seven members that facts_of reads. A new fact has to go into both and into the
// key lists of decode_field_report and decode_submission, or exact_keys refuses the message.
void put_facts(json& object, const FieldFacts& facts) {
    object["name"] = facts.name;
    object["type"] = facts.type;
    object["autocomplete"] = facts.autocomplete;
    object["form_autocomplete"] = facts.form_autocomplete;
    object["id"] = facts.id;
    object["label"] = facts.label;
    object["was_password"] = facts.was_password;
}

Result<double> opacity_of(const json& object) {
    const json& value = object.at("opacity");
    if (!value.is_number()) return malformed("opacity is not a number");
    double opacity = value.get<double>();
    // Written as a negation so that NaN, which fails each comparison, would be refused too.
    if (!(opacity >= 0 && opacity <= 1)) return malformed("opacity is out of range");
    return opacity;
}

// Read in both directions, by gesture_of and gesture_name, so a word and its value cannot drift
// apart.
constexpr std::pair<const char*, SubmitGesture> gesture_names[] = {{"none", SubmitGesture::none},
                                                                   {"click", SubmitGesture::click},
                                                                   {"enter", SubmitGesture::enter},
                                                                   {"other", SubmitGesture::other}};

Result<SubmitGesture> gesture_of(const json& object) {
    auto name = WEFT_TRY(text_of(object, "gesture", 8));
    for (const auto& [text, gesture] : gesture_names)
        if (name == text) return gesture;
    return malformed("unknown gesture");
}

const char* gesture_name(SubmitGesture gesture) {
    for (const auto& [text, known] : gesture_names)
        if (known == gesture) return text;
    return "none";
}

// Focus and input reports have the same members, so one decoder serves both and the caller passes
// the kind it has already read. A refusal returns an error alone, never a half-filled report.
Result<PageReport> decode_field_report(const json& object, FieldReport::Kind kind) {
    WEFT_TRY(exact_keys(object, {"kind", "field", "main", "origin", "name", "type", "autocomplete",
                                 "form_autocomplete", "id", "label", "was_password", "value",
                                 "rect", "by_user", "opacity", "covered"}));
    FieldReport report;
    report.kind = kind;
    report.field = WEFT_TRY(field_id_of(object));
    report.main_frame = WEFT_TRY(flag_of(object, "main"));
    report.origin = WEFT_TRY(origin_of(object));
    report.facts = WEFT_TRY(facts_of(object));
    report.value = WEFT_TRY(value_of(object, "value"));
    report.rect = WEFT_TRY(rect_of(object));
    report.by_user = WEFT_TRY(flag_of(object, "by_user"));
    report.opacity = WEFT_TRY(opacity_of(object));
    report.covered = WEFT_TRY(flag_of(object, "covered"));
    return report;
}

Result<PageReport> decode_submission(const json& object) {
    WEFT_TRY(exact_keys(object, {"kind", "main", "origin", "activation", "gesture", "fields"}));
    FormSubmitted form;
    form.main_frame = WEFT_TRY(flag_of(object, "main"));
    form.origin = WEFT_TRY(origin_of(object));
    form.user_activation = WEFT_TRY(flag_of(object, "activation"));
    form.gesture = WEFT_TRY(gesture_of(object));
    const json& fields = object.at("fields");
    if (!fields.is_array()) return malformed("fields is not a list");
    if (fields.size() > max_submitted_fields) return malformed("too many fields");
    for (const json& item : fields) {
        if (!item.is_object()) return malformed("a field is not an object");
        // Each field is held to its own exact member list, and one bad field refuses the whole
        // submission.
        WEFT_TRY(exact_keys(item, {"name", "type", "autocomplete", "form_autocomplete", "id",
                                   "label", "was_password", "value", "typed"}));
        SubmittedField field;
        field.facts = WEFT_TRY(facts_of(item));
        field.value = WEFT_TRY(value_of(item, "value"));
        field.typed = WEFT_TRY(flag_of(item, "typed"));
        form.fields.push_back(std::move(field));
    }
    return form;
}

Result<PageReport> decode_gesture(const json& object) {
    WEFT_TRY(exact_keys(object, {"kind", "input", "main", "origin"}));
    FrameGesture gesture;
    auto input = WEFT_TRY(text_of(object, "input", 8));
    if (input == "click")
        gesture.kind = FrameGesture::Kind::click;
    else if (input == "key")
        gesture.kind = FrameGesture::Kind::key;
    else
        return malformed("unknown input");
    gesture.main_frame = WEFT_TRY(flag_of(object, "main"));
    gesture.origin = WEFT_TRY(origin_of(object));
    return gesture;
}

} // namespace

// Both halves are needed: a click without activation does not count, and neither does activation
// with `other` or `none`.
bool submitted_by_user(const FormSubmitted& form) {
    return form.user_activation &&
           (form.gesture == SubmitGesture::click || form.gesture == SubmitGesture::enter);
}

// Accepts a scheme, "://", a host and an optional port, with nothing after them: a trailing slash
// fails because it is neither a host character nor a digit. Upper-case letters are refused and not
// folded, so a host has one accepted spelling as far as case goes.
bool is_serialized_origin(std::string_view text) {
    auto separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) return false;
    std::string_view scheme = text.substr(0, separator);
    if (!(scheme[0] >= 'a' && scheme[0] <= 'z')) return false;
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    std::string_view authority = text.substr(separator + 3);
    std::string_view host = authority, port;
    // An IPv6 address has colons of its own, so the port is looked for only after the closing
    // bracket. A bracket closing at index 1 is an empty "[]".
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : authority.substr(1, close - 1))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // The first colon ends the host, so a second one lands in `port` and fails the digit test,
        // as in "a:1:2".
        auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_'))
                return false;
    }
    if (!port.empty()) {
        // At most five digits keep `number` at or below 99999, well inside unsigned. The leading
        // zero test refuses both 080 and 0.
        if (port.size() > 5 || port[0] == '0') return false;
        unsigned number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + unsigned(c - '0');
        }
        if (number > 65535) return false;
    }
    return true;
}

Result<PageReport> decode_page_report(std::string_view text) {
    json object = WEFT_TRY(parse_object(text));
    const auto kind = object.find("kind");
    // Looked up with find() because no member list has been checked yet; which list applies
    // depends on the kind.
    if (kind == object.end() || !kind->is_string()) return malformed("no kind");
    const auto& name = kind->get_ref<const std::string&>();
    if (name == "focus") return decode_field_report(object, FieldReport::Kind::focus);
    if (name == "input") return decode_field_report(object, FieldReport::Kind::input);
    if (name == "blur") {
        WEFT_TRY(exact_keys(object, {"kind", "field"}));
        return FieldLeft{WEFT_TRY(field_id_of(object))};
    }
    if (name == "submit") return decode_submission(object);
    if (name == "gesture") return decode_gesture(object);
    return malformed("unknown kind");
}

// A report that exceeds a limit is still written here, and decode_page_report then refuses it.
std::string encode_page_report(const PageReport& report) {
    json object;
    if (const auto* field = std::get_if<FieldReport>(&report)) {
        object["kind"] = field->kind == FieldReport::Kind::focus ? "focus" : "input";
        object["field"] = field->field;
        object["main"] = field->main_frame;
        object["origin"] = field->origin;
        put_facts(object, field->facts);
        object["value"] = field->value;
        object["rect"] = {field->rect.x, field->rect.y, field->rect.width, field->rect.height};
        object["by_user"] = field->by_user;
        object["opacity"] = field->opacity;
        object["covered"] = field->covered;
    } else if (const auto* left = std::get_if<FieldLeft>(&report)) {
        object["kind"] = "blur";
        object["field"] = left->field;
    } else if (const auto* form = std::get_if<FormSubmitted>(&report)) {
        object["kind"] = "submit";
        object["main"] = form->main_frame;
        object["origin"] = form->origin;
        object["activation"] = form->user_activation;
        object["gesture"] = gesture_name(form->gesture);
        // Created up front so that a form with no fields still carries the member, as the [] the
        // decoder expects.
        object["fields"] = json::array();
        for (const auto& field : form->fields) {
            json item;
            put_facts(item, field.facts);
            item["value"] = field.value;
            item["typed"] = field.typed;
            object["fields"].push_back(std::move(item));
        }
    } else {
        // Takes the last alternative for granted: a further type added to PageReport without a
        // branch of its own would make std::get throw.
        const auto& gesture = std::get<FrameGesture>(report);
        object["kind"] = "gesture";
        object["input"] = gesture.kind == FrameGesture::Kind::click ? "click" : "key";
        object["main"] = gesture.main_frame;
        object["origin"] = gesture.origin;
    }
    // Compact and in plain UTF-8. Invalid bytes become U+FFFD; with the default handler dump would
    // throw on them.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<FramePath> decode_frame_path(std::string_view text) {
    FramePath steps;
    if (text.empty()) return steps;
    // A step is at most three digits and a comma, four characters, so longer text must hold too
    // many steps or a bad one.
    if (text.size() > max_frame_depth * 4) return malformed("frame path is too long");
    std::size_t at = 0;
    while (true) {
        // For "0,12" the first round reads "0" and moves `at` to 2; the second finds no comma,
        // reads "12" and returns. A trailing comma leaves an empty last step, which is refused.
        std::size_t end = text.find(',', at);
        std::string_view step =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Decimal digits with no leading zero, as JavaScript writes an index.
        if (step.empty() || step.size() > 3 || (step.size() > 1 && step[0] == '0'))
            return malformed("frame path has a bad step");
        std::uint32_t index = 0;
        for (char c : step) {
            if (c < '0' || c > '9') return malformed("frame path has a bad step");
            index = index * 10 + std::uint32_t(c - '0');
        }
        if (index > max_frame_index || steps.size() == max_frame_depth)
            return malformed("frame path is out of range");
        steps.push_back(index);
        if (end == std::string_view::npos) return steps;
        at = end + 1;
    }
}

// The inverse of decode_frame_path, where no steps give an empty string. The limits are left to
// the decoder.
std::string encode_frame_path(std::span<const std::uint32_t> steps) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(steps[i]);
    }
    return text;
}

Result<Rect> moved_by(const Rect& rect, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return malformed("distance is not a number");
    // The distance is bounded before the sum and the sum after it, so the position stays within
    // what rect_of accepts. NaN had to be stopped above, since std::clamp would not bring it into
    // range.
    auto bounded = [](double v) { return std::clamp(v, -max_coordinate, max_coordinate); };
    return Rect{bounded(rect.x + bounded(dx)), bounded(rect.y + bounded(dy)), rect.width,
                rect.height};
}

Result<FillField> decode_fill(std::string_view text) {
    json object = WEFT_TRY(parse_object(text));
    WEFT_TRY(exact_keys(object, {"kind", "field", "origin", "value"}));
    // A kind that is not a string simply compares unequal. operator[] would add a missing member,
    // but exact_keys has shown that it is there.
    if (object["kind"] != "fill") return malformed("not a fill");
    FillField fill;
    fill.field = WEFT_TRY(field_id_of(object));
    fill.origin = WEFT_TRY(origin_of(object));
    fill.value = WEFT_TRY(value_of(object, "value"));
    return fill;
}

std::string encode_fill(const FillField& fill) {
    // Each inner pair starts with a string, which makes the library build an object and not a list
    // of lists.
    json object{
        {"kind", "fill"}, {"field", fill.field}, {"origin", fill.origin}, {"value", fill.value}};
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace weft::autofill
