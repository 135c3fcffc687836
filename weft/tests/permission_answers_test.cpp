/*
 * Checks how a user's answers to permission requests are kept as text, one line for each origin
 * and permission with tabs between the fields. The text form is tested first through parse() and
 * serialize(), then a file is written by one instance and read back by another. Each instance
 * calls load() before it is asked or told anything.
 */
#include "core/chrome/permission_answers.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace weft {
namespace {

// Five of the lines are good. The others have an unknown answer, an unknown permission, an origin
// that is not one, spaces for tabs, nothing at all, or a permission name misspelt with a space. A
// bad line is skipped without losing those after it.
TEST(PermissionAnswers, ReadsGoodLinesAndSkipsDamagedOnes) {
    auto answers = PermissionAnswers::parse("https://shop.example\tnotifications\tallow\n"
                                            "http://127.0.0.1:8080\tgeolocation\tdeny\n"
                                            "https://a.example\tcamera+microphone\tallow\n"
                                            "https://b.example\tnotifications\tmaybe\n"
                                            "https://c.example\tteleport\tallow\n"
                                            "no origin\tnotifications\tallow\n"
                                            "https://d.example notifications allow\n"
                                            "\n"
                                            "https://e.example\tmicrophone\tdeny\n"
                                            "http://127.0.0.1:47480\tmultiple-downloads\tdeny\n"
                                            "https://f.example\tmultiple downloads\tallow\n");
    ASSERT_EQ(answers.size(), 5u);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_FALSE((answers.at({"http://127.0.0.1:47480", SitePermission::multiple_downloads})));
    EXPECT_TRUE((answers.at({"https://shop.example", SitePermission::notifications})));
    EXPECT_FALSE((answers.at({"http://127.0.0.1:8080", SitePermission::geolocation})));
    EXPECT_TRUE((answers.at({"https://a.example", SitePermission::camera_and_microphone})));
    EXPECT_FALSE((answers.at({"https://e.example", SitePermission::microphone})));
    EXPECT_EQ(PermissionAnswers::parse(PermissionAnswers::serialize(answers)), answers);
}

TEST(PermissionAnswers, RemembersAcrossInstancesInItsFile) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto folder =
        std::filesystem::temp_directory_path() / ("weft-permissions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    auto file = folder / "nested" / "site-permissions";
    {
        PermissionAnswers answers(file);
        // Neither the file nor its folder exists yet, and that counts as a successful load with no
        // answers.
        ASSERT_TRUE(answers.load());
        EXPECT_FALSE(answers.answer("https://shop.example", SitePermission::notifications));
        ASSERT_TRUE(answers.remember("https://shop.example", SitePermission::notifications, true));
        ASSERT_TRUE(answers.remember("https://ads.example", SitePermission::notifications, false));
        ASSERT_TRUE(answers.remember("https://shop.example", SitePermission::geolocation, false));
        // A tab inside the origin would break the line apart when read back, so it is refused.
        EXPECT_FALSE(answers.remember("not\tan origin", SitePermission::camera, true));
    }
    PermissionAnswers again(file);
    // Filled from the file alone, as the first instance is gone by now.
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.answer("https://shop.example", SitePermission::notifications), true);
    EXPECT_EQ(again.answer("https://shop.example", SitePermission::geolocation), false);
    // The denied geolocation of the same origin must not affect this list.
    EXPECT_EQ(again.origins(SitePermission::notifications, true),
              std::vector<std::string>{"https://shop.example"});
    EXPECT_EQ(again.origins(SitePermission::notifications, false),
              std::vector<std::string>{"https://ads.example"});
    // No file with the ending .new may be left beside the real one after the answers are written.
    EXPECT_FALSE(std::filesystem::exists(folder / "nested" / "site-permissions.new"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace weft
