// The permission set that the build resolved from capabilities/, compared service by service
// with what the program grants its pages.
#include "definition/page_permissions.hpp"
#include "weft/catalogue.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tevlora {
namespace {

using Operations = std::set<std::string>;

// The expected grants by service, written out by hand so that a change under capabilities/ fails
// here until this list is changed too. Sets are used because the order of grants has no meaning.
const std::map<std::string, Operations>& expected_operations() {
    // Built on the first call and kept for the rest of the run, which is why a reference can be
    // returned.
    static const std::map<std::string, Operations> expected = {
        {"app",
         {"name", "version", "identifier", "weft_version", "bundle_type",
          "supports_multiple_windows", "register_listener", "remove_listener"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"new",
          "create_default",
          "get",
          "append",
          "prepend",
          "insert",
          "remove",
          "remove_at",
          "items",
          "text",
          "set_text",
          "is_enabled",
          "set_enabled",
          "is_checked",
          "set_checked",
          "set_accelerator",
          "set_icon",
          "popup",
          "set_as_app_menu",
          "set_as_window_menu",
          "set_as_help_menu_for_macos",
          "set_as_windows_menu_for_macos"}},
        {"opener", {"open_url", "reveal_path"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_menu", "set_title", "set_tooltip", "set_visible",
          "set_show_menu_on_left_click", "set_temp_dir_path"}},
        {"webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"window",
         {"get_all_windows",
          "current_monitor",
          "primary_monitor",
          "available_monitors",
          "monitor_from_point",
          "scale_factor",
          "cursor_position",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "title",
          "theme",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "activity_name",
          "scene_identifier",
          "internal_toggle_maximize"}},
    };
    return expected;
}

TEST(PagePermissionSet, GrantsTheListedOperationsServiceByService) {
    const auto set = page_permission_set();
    std::map<std::string, Operations> granted;
    // Regroups the flat map, whose keys are pairs of service and operation, by service; the
    // entries themselves are checked in the next test.
    for (const auto& [key, entries] : set.permitted)
        granted[key.service].insert(key.operation);

    // The counts repeat the sizes of the lists above, so an operation dropped from both the
    // capabilities and the list by mistake is still noticed, with the service's name.
    const std::map<std::string, std::size_t> counts = {
        {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"opener", 2},
        {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
    for (const auto& [service, count] : counts)
        EXPECT_EQ(granted[service].size(), count) << service;
    // Comparing the whole maps also catches a service that is granted but absent from counts,
    // which the loop does not visit.
    EXPECT_EQ(granted, expected_operations());
    // The sum of the counts: 8 + 4 + 5 + 22 + 2 + 8 + 1 + 12 + 4 + 28 = 94.
    EXPECT_EQ(set.permitted.size(), 94u);
}

TEST(PagePermissionSet, EveryEntryIsForLocalPagesInMainOnly) {
    const auto set = page_permission_set();
    for (const auto& [key, entries] : set.permitted) {
        // front() below needs an entry, and a second one could widen the grant to other windows or
        // origins without being looked at.
        ASSERT_EQ(entries.size(), 1u) << key.service << "|" << key.operation;
        const auto& entry = entries.front();
        EXPECT_TRUE(entry.origin.local);
        EXPECT_TRUE(entry.origin.remote_urls.empty());
        // The grant names its window by label; the webview list stays empty, so the restriction
        // rests on the window.
        EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
        EXPECT_TRUE(entry.webviews.empty());
        EXPECT_FALSE(entry.scope.has_value());
    }
    // Nothing is denied explicitly: whatever the tests below see refused is refused because no
    // grant covers it.
    EXPECT_TRUE(set.denied.empty());
    EXPECT_TRUE(set.operation_scopes.empty());
}

TEST(PagePermissionSet, OnlyTheOpenerHasAServiceScope) {
    const auto set = page_permission_set();
    // Together with at("opener"), which throws for an absent key, a size of 1 proves that no other
    // service has a scope.
    ASSERT_EQ(set.service_scopes.size(), 1u);
    const auto& scope = set.service_scopes.at("opener");
    std::vector<std::string> allowed;
    for (const auto& entry : scope.allow) {
        EXPECT_FALSE(entry.path.has_value());
        // An entry without a URL turns into an empty string, which then fails the list comparison
        // below instead of throwing here.
        allowed.push_back(entry.url.value_or(""));
    }
    // Compared as vectors, so the order of the patterns counts too. Schemes outside these four,
    // such as file, have no pattern.
    EXPECT_EQ(allowed, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(PagePermissionSet, RefusesWhatIsNotListed) {
    const auto set = page_permission_set();
    // The callers differ from local_main in one respect each: remote_main is not local and has
    // another origin, local_other has other labels. A refusal can thus be traced to that one
    // respect.
    const weft::Caller local_main{true, "weft://localhost", "main", "main"};
    const weft::Caller remote_main{false, "https://admin.tevlora.example", "main", "main"};
    const weft::Caller local_other{true, "weft://localhost", "other", "other"};

    // Two grants that must pass, so that the refusals below cannot come from a check that refuses
    // everything.
    EXPECT_TRUE(weft::is_allowed(set, {"app", "version"}, local_main));
    EXPECT_TRUE(weft::is_allowed(set, {"window", "internal_toggle_maximize"}, local_main));
    // The operations come from the catalogue, so one added to the dialog service later is covered
    // without a change here. The service must exist there, since the lookup is dereferenced at
    // once.
    for (const auto& service : {"dialog"})
        for (const auto& operation : weft::find_service(service)->operations)
            EXPECT_FALSE(weft::is_allowed(set, {service, operation}, local_main)) << operation;
    // Mostly operations of services that do have grants: window may read its title but not set it,
    // and opener may open a URL but not a path. A grant for one operation must not spill over to
    // its neighbours. The last pair has an empty service name.
    for (const auto& [service, operation] :
         std::vector<std::pair<std::string, std::string>>{{"window", "set_title"},
                                                          {"window", "close"},
                                                          {"window", "create"},
                                                          {"webview", "create_webview"},
                                                          {"webview", "clear_all_browsing_data"},
                                                          {"app", "app_show"},
                                                          {"app", "app_hide"},
                                                          {"app", "set_app_theme"},
                                                          {"app", "default_window_icon"},
                                                          {"opener", "open_path"},
                                                          {"", "greet"}})
        EXPECT_FALSE(weft::is_allowed(set, {service, operation}, local_main)) << operation;
    // Walks the real grants, so each one is shown to depend on both the local origin and the
    // "main" label.
    for (const auto& [key, entries] : set.permitted) {
        EXPECT_FALSE(weft::is_allowed(set, key, remote_main)) << key.operation;
        EXPECT_FALSE(weft::is_allowed(set, key, local_other)) << key.operation;
    }
}

} // namespace
} // namespace tevlora
