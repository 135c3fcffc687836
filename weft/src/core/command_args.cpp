/*
 * Reads typed arguments out of a command's payload, which holds either JSON or raw bytes. The
 * typed readers get the value through arg_value and pass its error on; for a value of the wrong
 * type, invalid_type words the mismatch and invalid_args adds the command and key. The failures
 * made here are all of kind invalid_input.
 */
#include "weft/command_args.hpp"

#include <cmath>
#include <limits>

namespace weft {

using nlohmann::json;

std::string invalid_type(const json& value, std::string_view expected) {
    std::string found;
    switch (value.type()) {
    case json::value_t::null:
        found = "null";
        break;
    case json::value_t::boolean:
        found = value.get<bool>() ? "boolean `true`" : "boolean `false`";
        break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        found = "integer `" + value.dump() + "`";
        break;
    case json::value_t::number_float: {
        double number = value.get<double>();
        std::string text = value.dump();
        // Text with neither a point nor an exponent gains one, so 3 would read 3.0; a non-finite
        // number, which dump() writes as null, is left alone.
        if (std::isfinite(number) && text.find_first_of(".eE") == std::string::npos) text += ".0";
        found = "floating point `" + text + "`";
        break;
    }
    case json::value_t::string:
        // Invalid UTF-8 is replaced; with the default handler dump() would throw while the error
        // message is being built.
        found = "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        break;
    case json::value_t::array:
        found = "sequence";
        break;
    case json::value_t::object:
        found = "map";
        break;
    default:
        found = "bytes";
        break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected);
}

std::unexpected<Error> invalid_args(const CommandCall& call, std::string_view key,
                                    std::string_view description) {
    return fail(ErrorKind::invalid_input, "invalid args `" + std::string(key) + "` for command `" +
                                              call.name + "`: " + std::string(description));
}

// The returned pointer leads into call.payload, so it is valid only while the call lives and its
// payload is unchanged.
Result<const json*> arg_value(const CommandCall& call, std::string_view key) {
    if (std::holds_alternative<std::vector<std::uint8_t>>(call.payload))
        return fail(ErrorKind::invalid_input, "command " + call.name +
                                                  " expected a value for key " + std::string(key) +
                                                  " but the IPC call used a bytes payload");
    const json& args = std::get<json>(call.payload);
    if (args.is_object())
        if (auto found = args.find(key); found != args.end()) return &*found;
    // JSON that is not an object also ends here and reads as a missing key; a key that holds null
    // was found above, and is left to the caller to judge.
    return fail(ErrorKind::invalid_input,
                "command " + call.name + " missing required key " + std::string(key));
}

Result<std::string> string_arg(const CommandCall& call, std::string_view key) {
    auto value = WEFT_TRY(arg_value(call, key));
    if (!value->is_string()) return invalid_args(call, key, invalid_type(*value, "a string"));
    return value->get<std::string>();
}

Result<bool> bool_arg(const CommandCall& call, std::string_view key) {
    auto value = WEFT_TRY(arg_value(call, key));
    if (!value->is_boolean()) return invalid_args(call, key, invalid_type(*value, "a boolean"));
    return value->get<bool>();
}

Result<double> number_arg(const CommandCall& call, std::string_view key) {
    auto value = WEFT_TRY(arg_value(call, key));
    if (!value->is_number()) return invalid_args(call, key, invalid_type(*value, "a number"));
    return value->get<double>();
}

Result<std::uint32_t> u32_arg(const CommandCall& call, std::string_view key) {
    auto value = WEFT_TRY(arg_value(call, key));
    const json& v = *value;
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return std::uint32_t(v.get<std::uint64_t>());
    // The library stores signed and unsigned integers apart, and a value built from a C++ int is
    // signed even when positive, so 5 may arrive either way; -1, 4294967296 and 5.0 fail both
    // tests.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
        v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return std::uint32_t(v.get<std::int64_t>());
    return invalid_args(call, key, invalid_type(v, "u32"));
}

Result<std::optional<std::string>> optional_string_arg(const CommandCall& call,
                                                       std::string_view key) {
    // An absent key, a null and a non-object all count as no argument. A bytes payload skips this
    // block, so string_arg reports it as an error.
    if (std::holds_alternative<json>(call.payload)) {
        const json& args = std::get<json>(call.payload);
        auto found = args.is_object() ? args.find(key) : args.end();
        if (!args.is_object() || found == args.end() || found->is_null()) return std::nullopt;
    }
    auto text = WEFT_TRY(string_arg(call, key));
    return std::optional<std::string>(std::move(text));
}

} // namespace weft
