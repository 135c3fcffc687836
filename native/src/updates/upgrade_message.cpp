/*
 * Composes the texts of the upgrade prompt and of the browser failure notice. Release notes are
 * first trimmed and then cut by code points; both steps walk the UTF-8 with the same decoder, so
 * malformed bytes count alike and do not stop the walk. The trimmed and cut results are views into
 * the caller's text, which must outlive them.
 */
#include "updates/upgrade_message.hpp"

namespace tevlora::updates {
namespace {

// Decodes the UTF-8 character that starts at `at`; returns its code point and length. A
// malformed byte counts as one character of its own.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// `at` must be below text.size(), because the lead byte is read unchecked.
Decoded decode_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    // The lead byte gives the length: 0xE3 is below 0xF0, so 3. Continuation bytes (0x80 to 0xBF)
    // and bytes from 0xF8 up cannot start a character and give 0.
    std::size_t length = lead < 0x80   ? 1
                         : lead < 0xC0 ? 0
                         : lead < 0xE0 ? 2
                         : lead < 0xF0 ? 3
                         : lead < 0xF8 ? 4
                                       : 0;
    // A sequence cut off by the end of the text also counts as a lone byte. The returned length is
    // thus at least 1, which keeps the loops that add it moving.
    if (length == 0 || at + length > text.size()) return {lead, 1};
    if (length == 1) return {lead, 1};
    // Drops the length bits of the lead byte: for length 3 the mask is 0x0F, so 0xE3 gives 3, and
    // the bytes 0x80 0x80 after it make 0x3000.
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {lead, 1};
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return {code_point, length};
}

// Start of the character that ends just before `end`.
std::size_t previous_character(std::string_view text, std::size_t end) {
    // Needs `end` above 0. Steps back over at most three continuation bytes, the most a four-byte
    // character has.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    // Accept the longer sequence only if it decodes to exactly the bytes up to `end`.
    if (decode_at(text, start).length == end - start) return start;
    return end - 1;
}

// The Unicode White_Space property (PropList.txt).
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decode_at(text, begin);
        if (!is_white_space(decoded.code_point)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    // For text of white space only, `begin` has already reached the end, so this loop is skipped
    // and the view is empty.
    while (end > begin) {
        std::size_t start = previous_character(text, end);
        if (!is_white_space(decode_at(text, start).code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // Advances by whole characters, so the cut cannot split one: a count of 1 on "新版" keeps 3
    // bytes.
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += decode_at(text, at).length;
    return text.substr(0, at);
}

std::string upgrade_message(const weft::Version& latest, const weft::Version& running,
                            const std::optional<std::string>& notes) {
    std::string message = "发现新版 v";
    message += weft::to_string(latest);
    message += "（当前 v";
    message += weft::to_string(running);
    message += "），升级后才能继续使用。\n\n点击「立即升级」将退出Tevlora并打开下载页面。"
               "下载完成后，请运行安装包。";
    if (notes) {
        auto trimmed = trim_white_space(*notes);
        // Notes of white space only add no heading.
        if (!trimmed.empty()) {
            message += "\n\n更新说明：\n";
            message += first_characters(trimmed, MAX_NOTES_CHARS);
        }
    }
    return message;
}

std::string browser_failure_notice(std::string_view download_address) {
    std::string notice = "无法打开浏览器，请手动访问 ";
    notice += download_address;
    notice += " 下载安装包。";
    return notice;
}

} // namespace tevlora::updates
