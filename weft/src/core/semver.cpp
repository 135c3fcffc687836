/*
 * Turns version text into a Version and back, and orders two Versions by precedence. parse_version
 * cuts the text at its marks, passes the three core numbers to parse_number and the dotted tails
 * to split_identifiers, and returns the first failure it meets. Numeric pre-release identifiers
 * stay digit strings, so compare_identifier can rank them at lengths no integer type would hold.
 * Build metadata is kept and written out by to_string but plays no part in the ordering.
 */
#include "weft/semver.hpp"

#include <charconv>

namespace weft {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty text passes, so parse_number tests for that first; split_identifiers never yields an empty
// part.
bool all_digits(std::string_view text) {
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

// Accepts plain decimal digits that fit 64 bits: "0" and "10" pass, "" and "01" fail. `what` names
// the number in the message.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    if (text.empty())
        return fail(ErrorKind::invalid_input, "empty " + std::string(what) + " version number");
    if (!all_digits(text))
        return fail(ErrorKind::invalid_input,
                    "invalid character in " + std::string(what) + " version number");
    if (text.size() > 1 && text[0] == '0')
        return fail(ErrorKind::invalid_input,
                    "leading zero in " + std::string(what) + " version number");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With only digits left, what can still fail is the range: 18446744073709551616 is one too
    // large.
    if (ec != std::errc{} || end != text.data() + text.size())
        return fail(ErrorKind::invalid_input,
                    std::string(what) + " version number exceeds 64 bits");
    return value;
}

// Splits `text` at dots; every part must be a non-empty run of [0-9A-Za-z-].
Result<std::vector<std::string_view>> split_identifiers(std::string_view text,
                                                        std::string_view what) {
    // The parts are views into `text`, so they are good only while the caller's text lives.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        // For "rc.1" the dot at 2 gives "rc", then start 3 gives "1". A trailing dot, as in "rc.",
        // leaves start at the end of the text, and the empty part there is refused.
        auto part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty())
            return fail(ErrorKind::invalid_input, "empty identifier in " + std::string(what));
        for (char c : part)
            if (!is_identifier_char(c))
                return fail(ErrorKind::invalid_input, "invalid character in " + std::string(what));
        parts.push_back(part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Puts dots between the items. The first item is told by `out` still being empty, which works
// because parsed identifiers are never empty.
template <class T> std::string join(const std::vector<T>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += '.';
        if constexpr (std::is_same_v<T, PrereleaseIdentifier>)
            out += std::visit(
                [](const auto& v) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                        return v;
                    else
                        return v.digits;
                },
                item);
        else
            out += item;
    }
    return out;
}

std::strong_ordering compare_identifier(const PrereleaseIdentifier& a,
                                        const PrereleaseIdentifier& b) {
    // Numeric identifiers rank below alphanumeric ones; like kinds compare by value.
    if (a.index() != b.index()) return a.index() <=> b.index();
    // Index 0 is the numeric kind. "9" against "10" is settled by length, 1 below 2, where a plain
    // text comparison would put "10" first.
    if (a.index() == 0) {
        // Without leading zeros, the longer number is the larger; equal lengths compare
        // digit by digit.
        const std::string& x = std::get<0>(a).digits;
        const std::string& y = std::get<0>(b).digits;
        if (x.size() != y.size()) return x.size() <=> y.size();
        return x.compare(y) <=> 0;
    }
    int c = std::get<1>(a).compare(std::get<1>(b));
    return c <=> 0;
}

} // namespace

Result<Version> parse_version(std::string_view text) {
    if (text.empty()) return fail(ErrorKind::invalid_input, "empty version text");

    // The plus is looked for before the hyphen, since build metadata may hold hyphens: "1.2.3+b-7"
    // has no pre-release. "1.2.3-rc.1+b" gives core "1.2.3", pre-release "rc.1" and build "b".
    // Where a mark is absent, substr with npos takes everything.
    auto plus = text.find('+');
    auto core_and_pre = text.substr(0, plus);
    auto dash = core_and_pre.find('-');
    auto core = core_and_pre.substr(0, dash);

    Version version;
    std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
    const char* names[] = {"major", "minor", "patch"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        auto dot = core.find('.', start);
        if (i < 2 && dot == std::string_view::npos)
            return fail(ErrorKind::invalid_input, "expected MAJOR.MINOR.PATCH in version text");
        auto piece = core.substr(start, i < 2 ? dot - start : std::string_view::npos);
        if (i == 2 && piece.find('.') != std::string_view::npos)
            return fail(ErrorKind::invalid_input, "unexpected fourth number in version text");
        auto number = WEFT_TRY(parse_number(piece, names[i]));
        *numbers[i] = number;
        start = dot + 1;
    }

    if (dash != std::string_view::npos) {
        auto parts = WEFT_TRY(split_identifiers(core_and_pre.substr(dash + 1), "pre-release"));
        for (auto part : parts) {
            if (all_digits(part)) {
                // Leading zeros are refused here because compare_identifier takes the longer
                // number for the larger: "1.0.0-01" fails, while "1.0.0-0a" is alphanumeric and
                // passes.
                if (part.size() > 1 && part[0] == '0')
                    return fail(ErrorKind::invalid_input,
                                "leading zero in numeric pre-release identifier");
                version.pre.emplace_back(NumericIdentifier{std::string(part)});
            } else {
                version.pre.emplace_back(std::string(part));
            }
        }
    }

    if (plus != std::string_view::npos) {
        auto parts = WEFT_TRY(split_identifiers(text.substr(plus + 1), "build metadata"));
        for (auto part : parts)
            version.build.emplace_back(part);
    }
    return version;
}

std::string to_string(const Version& version) {
    auto text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                std::to_string(version.patch);
    if (!version.pre.empty()) text += '-' + join(version.pre);
    if (!version.build.empty()) text += '+' + join(version.build);
    return text;
}

// Compares the core numbers first, then the pre-release identifiers pair by pair. Versions that
// differ only in build metadata come out equal here.
std::strong_ordering compare_precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    // All shared identifiers are equal, so the longer list ranks higher: 1.0.0-alpha is below
    // 1.0.0-alpha.1. Two releases reach this with 0 against 0 and are equal.
    return a.pre.size() <=> b.pre.size();
}

} // namespace weft
