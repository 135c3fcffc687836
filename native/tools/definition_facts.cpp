// Prints what the build and the packaging take from the compiled-in application definition, as
// JSON: identity, version, icon files and the default window icon's pixels (hexadecimal).
#include "definition/app_definition.hpp"
#include "definition/build_facts.hpp"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

} // namespace

// Usage: tevlora_definition_facts [OUTPUT_FILE]  (standard output without an argument)
int main(int argc, char** argv) {
    auto definition = tevlora::build_app_definition();
    if (!definition) {
        std::cerr << "cannot build the application definition: " << definition.error().message
                  << '\n';
        return 1;
    }
    const weft::Icon& icon = definition->default_window_icon;
    nlohmann::json facts = {
        {"identifier", definition->identifier},
        {"display_name", definition->identity.name},
        {"version_text", tevlora::build_facts::version_text},
        {"icon_files", tevlora::build_facts::icon_files},
        {"window_icon",
         {{"width", icon.width}, {"height", icon.height}, {"rgba_hex", hex(icon.rgba)}}},
    };
    std::string text = facts.dump(2) + '\n';
    if (argc < 2) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
