/*
 * Tests two steps of starting up: taking the main window out of the windows created at start, and
 * building the definition on a thread with a chosen stack size. withhold_main_window() changes the
 * definition in place and returns a copy of the entry it changed, or nothing. build_on_thread()
 * passes on the builder's failure with a lead-in, and reports its own failure when no thread can
 * be started.
 */
#include "definition_thread.hpp"
#include "main_window_entry.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <pthread.h>
#include <string>

namespace tevlora {
namespace {

weft::WindowEntry entry(std::string label) {
    weft::WindowEntry out;
    out.label = std::move(label);
    // A non-empty title tells entries apart in a failure; create_at_start keeps its default, which
    // the tests rely on being true.
    out.title = out.label;
    return out;
}

TEST(WithholdMainWindow, ClearsAndCopiesOnlyTheFirstExactMatch) {
    weft::AppDefinition definition;
    definition.windows = {entry("Main"), entry("main"), entry("main")};
    // The second and third entries share a label, so the title shows which of them was copied.
    definition.windows[1].title = "first";

    auto copy = withhold_main_window(definition);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "first");
    EXPECT_FALSE(copy->create_at_start);
    EXPECT_TRUE(definition.windows[0].create_at_start);
    EXPECT_FALSE(definition.windows[1].create_at_start);
    EXPECT_TRUE(definition.windows[2].create_at_start);
}

TEST(WithholdMainWindow, FindsNothingWithoutAnExactLabel) {
    for (auto label : {"Main", "main ", "MAIN", "mai", ""}) {
        weft::AppDefinition definition;
        definition.windows = {entry(label)};
        EXPECT_FALSE(withhold_main_window(definition)) << '"' << label << '"';
        EXPECT_TRUE(definition.windows[0].create_at_start);
    }
}

TEST(BuildOnThread, RunsTheBuilderOnAThreadWithTheRequestedStack) {
    std::size_t seen_stack = 0;
    // The builder fails on purpose, so one call shows both the stack it ran on and how its error
    // is passed on: the kind is kept and the text gets a prefix.
    auto result = build_on_thread(8 * 1024 * 1024, [&]() -> weft::Result<weft::AppDefinition> {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &seen_stack);
        pthread_attr_destroy(&attributes);
        return weft::fail(weft::ErrorKind::invalid_input, "broken");
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              (weft::Error{weft::ErrorKind::invalid_input,
                           "error while creating the application definition: broken"}));
    // At least, not exactly, since the system may round a stack size up.
    EXPECT_GE(seen_stack, 8u * 1024 * 1024);
}

TEST(BuildOnThread, ReportsTheSystemsReasonWhenTheThreadCannotStart) {
    bool ran = false;
    // Half the range of size_t is more than a 64-bit address space can map, so creating the thread
    // fails.
    auto result = build_on_thread(std::numeric_limits<std::size_t>::max() / 2,
                                  [&]() -> weft::Result<weft::AppDefinition> {
                                      ran = true;
                                      return weft::AppDefinition{};
                                  });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, weft::ErrorKind::system);
    // The system's reason follows the line's own words.
    const std::string lead = "unable to create thread with ";
    EXPECT_EQ(result.error().message.substr(0, lead.size()), lead);
    // The system's wording varies, so the text is only required to be longer than its fixed parts.
    EXPECT_GT(result.error().message.size(), lead.size() + std::string("MiB stack: ").size());
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tevlora
