#include "updates/version_decision.hpp"

#include <gtest/gtest.h>

namespace tevlora::updates {
namespace {

weft::Version version(const char* text) {
    auto parsed = weft::parse_version(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(weft::Version{});
}

struct Case {
    const char* latest;
    const char* running;
    bool required;
};

TEST(IsUpgradeRequired, AgainstTheRunningVersion) {
    const Case cases[] = {
        {"0.1.3", "0.1.3", false},
        {"0.1.3+build.7", "0.1.3", false}, // build metadata only: equal rank
        {"0.1.4-beta.1", "0.1.3", true},
        {"0.1.3-rc.1", "0.1.3", false}, // a pre-release of the running version ranks below it
        {"0.1.2", "0.1.3", false},      // never a downgrade
        {"0.0.9", "0.1.3", false},
        {"0.1.4", "0.1.3", true},
        {"0.2.0", "0.1.3", true},
        {"1.0.0", "0.1.3", true},
        {"0.1.10", "0.1.3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_upgrade_required(version(c.latest), version(c.running)), c.required)
            << c.latest << " over " << c.running;
}

TEST(IsUpgradeRequired, FollowsSemanticVersioningPrecedence) {
    const Case cases[] = {
        {"0.1.10", "0.1.9", true}, // numbers, not text
        {"0.1.9", "0.1.10", false},
        {"10.0.0", "9.0.0", true},
        {"0.10.0", "0.9.99", true},
        {"18446744073709551615.0.0", "18446744073709551614.99.99", true},
        {"1.0.0-beta.11", "1.0.0-beta.2", true}, // numeric identifiers by value
        {"1.0.0-beta.2", "1.0.0-beta.11", false},
        {"1.0.0-beta", "1.0.0-alpha.1", true}, // alphanumeric identifiers by ASCII order
        {"1.0.0-alpha.1", "1.0.0-beta", false},
        {"1.0.0-alpha.1", "1.0.0-alpha", true}, // the longer list ranks above its prefix
        {"1.0.0-alpha", "1.0.0-alpha.1", false},
        {"1.0.0-alpha.beta", "1.0.0-alpha.1", true}, // alphanumeric above numeric
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", false},
        {"1.0.0-B", "1.0.0-a", false}, // byte order: "B" < "a"
        {"1.0.0", "1.0.0-rc.1", true},
        {"1.0.0-rc.1", "1.0.0", false},
        {"1.0.0+b", "1.0.0+a", false}, // build metadata is no tie-break either way
        {"1.0.0+a", "1.0.0+b", false},
        {"1.0.0-rc.1+b", "1.0.0-rc.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_upgrade_required(version(c.latest), version(c.running)), c.required)
            << c.latest << " over " << c.running;
}

} // namespace
} // namespace tevlora::updates
