#include "download_name.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace weft::downloads {
namespace {

// Longest extension, in bytes after the dot, that shortening keeps apart from the stem.
constexpr std::size_t max_extension_bytes = 16;

// Length of the UTF-8 sequence that starts at `text[at]`, or 0 when it is not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8_length(std::string_view text, std::size_t at, char32_t& code) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) return 0;
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool is_dropped(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || // C0, DEL, C1
           (code >= 0x200E && code <= 0x200F) ||            // direction marks
           (code >= 0x202A && code <= 0x202E) ||            // embeddings and overrides
           (code >= 0x2066 && code <= 0x2069) ||            // isolates
           code == 0xFEFF;
}

// White space as Unicode's White_Space property names it, but for the C1 control NEL, which
// goes with the other control characters.
bool is_white_space(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
           code == 0x202F || code == 0x205F || code == 0x3000;
}

bool is_reserved_character(char32_t code) {
    return code == '<' || code == '>' || code == ':' || code == '"' || code == '|' || code == '?' ||
           code == '*';
}

// The last path component, for either separator.
std::string_view last_component(std::string_view text) {
    auto slash = text.find_last_of("/\\");
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// Replaces what a file name must not hold, and turns each run of white space into one space,
// so that no stretch of blanks can push a name's real end out of sight.
std::string clean_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        std::size_t length = utf8_length(text, at, code);
        if (length == 0) {
            out += '_';
            ++at;
            continue;
        }
        if (is_white_space(code)) {
            if (out.empty() || out.back() != ' ') out += ' ';
        } else if (is_reserved_character(code))
            out += '_';
        else if (!is_dropped(code))
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string trim_dots_and_spaces(std::string text) {
    auto first = text.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(". ");
    return text.substr(first, last - first + 1);
}

// The position of the extension's dot, or npos when the name has none worth keeping apart.
std::size_t extension_dot(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > max_extension_bytes ||
        dot + 1 == name.size())
        return std::string_view::npos;
    return dot;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

std::string shorten(const std::string& name) {
    if (name.size() <= max_name_bytes) return name;
    auto dot = extension_dot(name);
    if (dot == std::string::npos) return std::string(cut_utf8(name, max_name_bytes));
    std::string_view extension = std::string_view(name).substr(dot);
    std::string out(
        cut_utf8(std::string_view(name).substr(0, dot), max_name_bytes - extension.size()));
    return out + std::string(extension);
}

// DOS device names, reserved on Windows file systems with any extension and in any case.
bool is_device_name(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string name = trim_dots_and_spaces(clean_characters(last_component(suggested)));
    name = trim_dots_and_spaces(shorten(name));
    if (name.empty()) return std::string(fallback_name);
    if (is_device_name(name)) name = trim_dots_and_spaces(shorten("_" + name));
    return name;
}

NameParts split_extension(std::string_view name) {
    auto dot = extension_dot(name);
    if (dot == std::string_view::npos) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_name(std::string_view name, unsigned number) {
    std::string counter = " (" + std::to_string(number) + ")";
    auto dot = extension_dot(name);
    if (dot == std::string_view::npos) return std::string(name) + counter;
    return std::string(name.substr(0, dot)) + counter + std::string(name.substr(dot));
}

std::string download_folder_for(const std::string& home, const std::string& configured) {
    if (!configured.empty()) {
        auto normal = std::filesystem::path(configured).lexically_normal();
        auto home_normal = std::filesystem::path(home).lexically_normal();
        if (normal != home_normal && normal.string() + "/" != home_normal.string() &&
            normal != home_normal / "")
            return configured;
    }
    return (std::filesystem::path(home) / "Downloads").string();
}

std::expected<std::string, int> place_under_free_name(const std::string& name,
                                                      const PlaceUnder& place) {
    for (unsigned number = 0; number <= max_numbered_names; ++number) {
        std::string candidate = number == 0 ? name : numbered_name(name, number);
        int error = place(candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) return std::unexpected(error);
    }
    return std::unexpected(EEXIST);
}

} // namespace weft::downloads
