/*
 * Runs a table of window entries and work areas through fit_window and compares the resulting size
 * and optional minimum, each axis being limited on its own.
 */
#include "core/window_fit.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

TEST(WindowFit, SizesNeverExceedTheWorkAreaAndStayTheEntrysWhereTheyFit) {
    WindowEntry entry;
    entry.size = {1280, 800};
    entry.min_size = Size{1024, 640};
    WindowEntry no_minimum = entry;
    no_minimum.min_size.reset();
    struct Case {
        const char* name;
        const WindowEntry& entry;
        // {1600, 600} cuts height 800 and minimum height 640 to 600 but keeps both widths; {0, 0}
        // must limit nothing.
        Size work_area;
        WindowFit fit;
    } cases[] = {
        {"1920 x 1080 at scale 1", entry, {1920, 1053}, {{1280, 800}, Size{1024, 640}}},
        {"exactly the size", entry, {1280, 800}, {{1280, 800}, Size{1024, 640}}},
        {"1920 x 1080 at scale 2", entry, {960, 540}, {{960, 540}, Size{960, 540}}},
        {"1366 x 768 with a panel", entry, {1366, 741}, {{1280, 741}, Size{1024, 640}}},
        {"short only", entry, {1600, 600}, {{1280, 600}, Size{1024, 600}}},
        {"narrow only", entry, {1000, 1200}, {{1000, 800}, Size{1000, 640}}},
        {"no minimum", no_minimum, {960, 540}, {{960, 540}, std::nullopt}},
        {"a monitor that tells nothing", entry, {0, 0}, {{1280, 800}, Size{1024, 640}}},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row by name.
    for (const auto& c : cases)
        EXPECT_EQ(fit_window(c.entry, c.work_area), c.fit) << c.name;
}

} // namespace
} // namespace weft
