#pragma once

#include "weft/error.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace weft {

// A numeric pre-release identifier, kept as its digits (no leading zero unless it is "0"), so
// that one of any length is valid and ranks by its value.
struct NumericIdentifier {
    std::string digits;

    bool operator==(const NumericIdentifier&) const = default;
};

// One dot-separated pre-release identifier: numeric or alphanumeric.
using PrereleaseIdentifier = std::variant<NumericIdentifier, std::string>;

// A Semantic Versioning 2.0.0 version.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<PrereleaseIdentifier> pre;
    std::vector<std::string> build;

    bool operator==(const Version&) const = default;
};

// Parses exactly by the Semantic Versioning 2.0.0 grammar: no leading "v", no white space,
// no empty identifiers, no leading zeros in numbers, MAJOR, MINOR and PATCH within 64 bits.
Result<Version> parse_version(std::string_view text);

// The canonical text: MAJOR.MINOR.PATCH[-pre][+build].
std::string to_string(const Version& version);

// Precedence by section 11 of the standard; build metadata is ignored entirely.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

} // namespace weft
