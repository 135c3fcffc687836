#include "weft/completion.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace weft {
namespace {

// The value reaches the one receiver exactly once, whether it comes before the receiver or
// after, and a later value is dropped.
TEST(Completion, TheFirstValueReachesTheReceiverOnceWhicheverComesFirst) {
    for (const bool value_first : {true, false}) {
        SCOPED_TRACE(value_first ? "value first" : "receiver first");
        Completion<std::string> outcome;
        std::vector<std::string> received;
        if (value_first) EXPECT_TRUE(outcome.complete("answer"));
        outcome.receive([&](std::string value) { received.push_back(std::move(value)); });
        if (!value_first) EXPECT_TRUE(outcome.complete("answer"));
        const Completion<std::string> copy = outcome;
        EXPECT_FALSE(copy.complete("deadline"));
        EXPECT_EQ(received, std::vector<std::string>{"answer"});
    }
}

// Sources racing on several threads: one wins, the receiver runs once, with the winner's value.
TEST(Completion, OneOfRacingSourcesWins) {
    for (int round = 0; round < 200; ++round) {
        Completion<int> outcome;
        std::atomic<int> calls = 0;
        std::atomic<int> got = -1;
        outcome.receive([&](int value) {
            got = value;
            ++calls;
        });
        std::atomic<int> winners = 0;
        std::vector<std::thread> sources;
        for (int source = 0; source < 4; ++source)
            sources.emplace_back([&, source] {
                if (outcome.complete(source)) ++winners;
            });
        for (auto& source : sources)
            source.join();
        EXPECT_EQ(winners, 1);
        EXPECT_EQ(calls, 1);
        EXPECT_GE(got, 0);
    }
}

// An outcome that every holder drops unsettled destroys its receiver uncalled, and what the
// receiver held with it.
TEST(Completion, AnAbandonedOutcomeDestroysItsReceiverUncalled) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    bool called = false;
    {
        Completion<int> outcome;
        outcome.receive([held = std::move(held), &called](int) { called = true; });
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(called);
}

// A value that is only movable passes through.
TEST(Completion, CarriesMoveOnlyValues) {
    Completion<std::unique_ptr<int>> outcome;
    outcome.complete(std::make_unique<int>(5));
    int seen = 0;
    outcome.receive([&](std::unique_ptr<int> value) { seen = *value; });
    EXPECT_EQ(seen, 5);
}

} // namespace
} // namespace weft
