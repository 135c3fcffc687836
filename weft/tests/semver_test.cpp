/*
 * Checks how version text is parsed, printed back and ranked. Parsing gives either a version or an
 * error, so accepted text is judged by its parts or by printing it again, and rejected text by the
 * lack of a value. The ranking tables list versions in ascending order and compare each
 * neighbouring pair both ways round, which catches an ordering that is right in one direction
 * only. The tests share no state, so they can run in any order.
 */
#include "weft/semver.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

TEST(ParseVersion, AcceptsConformantTextAndKeepsItCanonical) {
    // Digits alone may not start with a zero, but 0A holds a letter and may. A major number of
    // 2^64 - 1 still fits, while a numeric pre-release identifier may be longer than any 64-bit
    // integer.
    for (const char* text :
         {"0.0.0", "0.1.3", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
          "1.0.0-x.7.z.92", "1.0.0-alpha+001", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
          "1.0.0+21AF26D3----117B344092BD", "1.0.0-x-y-z.--", "0.2.0-beta.1+7", "1.0.0-0A.is.legal",
          "18446744073709551615.0.0", "1.0.0-18446744073709551616",
          "1.0.0-rc.123456789012345678901234567890"}) {
        auto version = parse_version(text);
        ASSERT_TRUE(version) << text << ": " << version.error().message;
        EXPECT_EQ(to_string(*version), text);
    }
}

TEST(ParseVersion, SplitsIntoNumbersAndIdentifiers) {
    auto version = parse_version("0.2.0-beta.11+build.7");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 0u);
    EXPECT_EQ(version->minor, 2u);
    EXPECT_EQ(version->patch, 0u);
    ASSERT_EQ(version->pre.size(), 2u);
    EXPECT_EQ(std::get<std::string>(version->pre[0]), "beta");
    // The number is kept as its digits, which is how values beyond 64 bits survive being printed
    // back.
    EXPECT_EQ(std::get<NumericIdentifier>(version->pre[1]).digits, "11");
    // Build identifiers stay plain strings, even the all-digit 7.
    EXPECT_EQ(version->build, (std::vector<std::string>{"build", "7"}));
}

TEST(ParseVersion, RejectsNonConformantText) {
    // Nothing is trimmed or repaired: a stray space, newline or leading v refuses the whole text.
    // The long major number is 2^64, one past the largest accepted.
    for (const char* text : {"",
                             "v0.2.0",
                             "0.2",
                             "0.2.0 ",
                             " 0.2.0",
                             "01.2.0",
                             "0.02.0",
                             "0.2.00",
                             "1",
                             "1.2.3.4",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-01",
                             "1.2.3-alpha..1",
                             "1.2.3+a..b",
                             "1.2.3-a_b",
                             "1.2.3+a+b",
                             "1.2.3-+b",
                             "18446744073709551616.0.0",
                             "1.2.-3",
                             "1.2.3 -beta",
                             "a.b.c",
                             "1.2.3\n",
                             "-1.2.3",
                             "1..3",
                             "1.2.3-beta\t"}) {
        EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
    }
}

// Numeric identifiers rank by value, so beta.2 comes before beta.11 although the text "11" sorts
// before "2". A number ranks below a word (alpha.1, alpha.beta), and a pre-release ranks below its
// release (rc.1, then 0.1.3).
TEST(ComparePrecedence, OrdersBySectionEleven) {
    // Each version ranks strictly below the next.
    const char* ascending[] = {
        "0.0.9",        "0.1.2",        "0.1.3-alpha",   "0.1.3-alpha.1", "0.1.3-alpha.beta",
        "0.1.3-beta",   "0.1.3-beta.2", "0.1.3-beta.11", "0.1.3-rc.1",    "0.1.3",
        "0.1.4-beta.1", "0.1.9",        "0.1.10",        "1.0.0",         "2.0.0",
        "2.1.0",        "2.1.1"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = *parse_version(ascending[i]);
        auto higher = *parse_version(ascending[i + 1]);
        EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_precedence(higher, lower), std::strong_ordering::greater);
    }
}

TEST(ComparePrecedence, NumericIdentifiersOfAnyLengthRankByValue) {
    // Each version ranks strictly below the next; the numbers pass 2^64 - 1.
    const char* ascending[] = {
        "1.0.0-9",
        "1.0.0-18446744073709551615",
        "1.0.0-18446744073709551616",
        "1.0.0-99999999999999999999",
        "1.0.0-100000000000000000000",
        "1.0.0-100000000000000000001",
        "1.0.0-0a", // alphanumeric ranks above numeric, however long
    };
    // Twenty nines rank below a one with twenty zeros because the latter has more digits. The next
    // pair differs only in its last digit, which a conversion to double would lose.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = parse_version(ascending[i]);
        auto higher = parse_version(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << ", " << ascending[i + 1];
        EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater);
    }
    EXPECT_EQ(compare_precedence(*parse_version("1.0.0-123456789012345678901"),
                                 *parse_version("1.0.0-123456789012345678901")),
              std::strong_ordering::equal);
    // Leading zeros are refused at this length too, so a number has a single spelling and more
    // digits means a larger value.
    EXPECT_FALSE(parse_version("1.0.0-0123456789012345678901"));
}

TEST(ComparePrecedence, IgnoresBuildMetadata) {
    auto plain = *parse_version("0.1.3");
    auto built = *parse_version("0.1.3+build.7");
    auto other = *parse_version("0.1.3+build.8");
    // Equal precedence does not mean equal versions: these two print differently.
    EXPECT_EQ(compare_precedence(plain, built), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(built, other), std::strong_ordering::equal);
}

} // namespace
} // namespace weft
