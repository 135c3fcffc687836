/*
 * Checks what the built application definition says about the program and its one window, what the
 * build facts hold, and which admin URLs and update hosts the settings rules accept.
 * build_app_definition() returns a result that can fail, so the tests assert on it before they
 * dereference it. Most expected values are literals; the admin URL and the update host are read
 * from build_settings and compared or judged by rule, so their values are not fixed here.
 */
#include "build_settings.hpp"
#include "definition/app_definition.hpp"
#include "definition/build_facts.hpp"

#include <gtest/gtest.h>

namespace tevlora {
namespace {

TEST(AppDefinition, DescribesTheProgram) {
    auto definition = build_app_definition();
    ASSERT_TRUE(definition) << definition.error().message;
    EXPECT_EQ(definition->identifier, "com.ondrik.tevlora");
    EXPECT_EQ(definition->identity.name, "Tevlora");
    EXPECT_EQ(definition->identity.authors, "you");
    EXPECT_EQ(weft::to_string(definition->identity.version), "0.1.3");
    EXPECT_TRUE(definition->identity.version.pre.empty());
}

TEST(AppDefinition, BuildFactsDescribeTheBuild) {
    EXPECT_EQ(build_facts::version_text, "0.1.3");
    // The comparison is on the text of the parsed URL, not on how dev_url is spelled.
    EXPECT_EQ(weft::parse_url(build_facts::dev_url)->text(), "http://127.0.0.1:1420/");
    EXPECT_EQ(build_facts::frontend_dist, "../dist");
    // Copying into a vector makes the comparison cover order and count as well as names.
    EXPECT_EQ(std::vector<std::string_view>(build_facts::icon_files.begin(),
                                            build_facts::icon_files.end()),
              (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png",
                                             "icons/128x128@2x.png", "icons/icon.icns",
                                             "icons/icon.ico"}));
    EXPECT_FALSE(build_facts::with_global_api);
}

TEST(AppDefinition, HasExactlyTheMainWindow) {
    auto definition = build_app_definition();
    ASSERT_TRUE(definition);
    // front() below needs a non-empty list, so a wrong count has to end the test here.
    ASSERT_EQ(definition->windows.size(), 1u);
    const weft::WindowEntry& main = definition->windows.front();
    weft::WindowEntry defaults;

    EXPECT_EQ(main.label, "main");
    EXPECT_TRUE(main.create_at_start);
    // Both sides have been through the URL parser, so a mere difference in spelling cannot fail
    // this.
    EXPECT_EQ(main.url.text(), weft::parse_url(build_settings::admin_url)->text());
    EXPECT_EQ(main.title, "Tevlora");
    EXPECT_EQ(main.size, (weft::Size{1280, 800}));
    EXPECT_EQ(main.min_size, (weft::Size{1024, 640}));
    EXPECT_FALSE(main.max_size);
    EXPECT_TRUE(main.maximized);

    // Everything else keeps the shell's defaults.
    weft::WindowEntry rest = main;
    // The fields that are meant to differ are put back to their defaults; what is left in rest
    // should be what a fresh WindowEntry holds.
    rest.url = defaults.url;
    rest.title = defaults.title;
    rest.size = defaults.size;
    rest.min_size = defaults.min_size;
    rest.maximized = defaults.maximized;
    // The label is not reset above, so this holds because the default label is itself "main".
    EXPECT_EQ(rest.label, defaults.label);
    EXPECT_FALSE(rest.center);
    EXPECT_FALSE(rest.x);
    EXPECT_TRUE(rest.resizable && rest.closable && rest.decorations && rest.visible && rest.focus);
    EXPECT_FALSE(rest.fullscreen || rest.always_on_top || rest.skip_taskbar || rest.incognito);
    EXPECT_FALSE(rest.zoom_hotkeys_enabled);
    EXPECT_TRUE(rest.drag_drop_enabled);
    EXPECT_FALSE(rest.use_https_scheme);
}

TEST(AppDefinition, ProductSettingsAreHttps) {
    // The rule that every build, the product's included, checks its settings against when it
    // is compiled (build_settings.hpp).
    struct Case {
        const char* url;
        bool secure;
    };
    const Case admin_urls[] = {
        {"https://admin.tevlora.example/", true},
        {"https://shop.example.com:8443/admin", true},
        {"http://127.0.0.1:47480/", true},
        {"http://localhost:47480/", true},
        {"http://[::1]:47480/", true},
        {"http://admin.tevlora.example/", false},
        {"http://localhost.attacker.example/", false},
        {"http://127.0.0.1.attacker.example/", false},
        {"http://[::1].attacker.example/", false},
        {"ftp://admin.tevlora.example/", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : admin_urls)
        EXPECT_EQ(is_secure_admin_url(c.url), c.secure) << c.url;
    for (const char* host : {"updates.tevlora.example", "localhost:47443"})
        EXPECT_TRUE(is_update_host(host)) << host;
    // An update host is a bare host with an optional port: a scheme, a path, a user part or a
    // trailing space makes it invalid.
    for (const char* host : {"", "https://updates.tevlora.example", "updates.example/latest.json",
                             "user@updates.example", "updates.example "})
        EXPECT_FALSE(is_update_host(host)) << host;

    EXPECT_TRUE(is_secure_admin_url(build_settings::admin_url));
    EXPECT_TRUE(is_update_host(build_settings::update_host));
}

} // namespace
} // namespace tevlora
