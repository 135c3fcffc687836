// `greet` with arbitrary arguments, as JSON and as raw bytes: never a crash, and every reply is
// either the greeting for a string name or one of the three argument errors.
#include "commands.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void check(const weft::CommandCall& call) {
    auto reply = tevlora::handle_command(call);
    if (!reply) std::abort(); // greet is never declined
    if (reply->has_value()) {
        const auto* args = std::get_if<nlohmann::json>(&call.payload);
        if (!args || !args->is_object() || !args->contains("name")) std::abort();
        auto expected =
            "Hello, " + args->at("name").get<std::string>() + "! You've been greeted from C++!";
        if (**reply != expected) std::abort();
        return;
    }
    const std::string& error = reply->error().message;
    if (error != "command greet missing required key name" &&
        !starts_with(error, "invalid args `name` for command `greet`: invalid type: ") &&
        error !=
            "command greet expected a value for key name but the IPC call used a bytes payload")
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check({"greet", std::vector<std::uint8_t>(data, data + size)});
    auto args = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!args.is_discarded()) check({"greet", std::move(args)});
    return 0;
}
