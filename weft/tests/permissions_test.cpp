/*
 * Checks how capability declarations become a set of permissions and how that set answers a page's
 * call. resolve_capabilities() expands JSON declarations against a catalogue of services into a
 * PagePermissionSet. is_allowed() then decides on the operation, while scopes_for() collects the
 * scopes that url_in_scope() tests an address against. Several tests fill the set by hand to check
 * these steps apart from the resolution, and the last one checks the C++ source written from a
 * set.
 */
#include "weft/capabilities.hpp"
#include "weft/permissions.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

using nlohmann::json;

// Builds an entry for local pages with no scope of its own, which is what the empty last field
// means.
PermittedOperation local_in(std::vector<std::string> windows,
                            std::vector<std::string> webviews = {}) {
    return {OriginKind::local_pages(), std::move(windows), std::move(webviews), std::nullopt};
}

// An entry applies when the kind of origin matches and either the window or the web view fits one
// of its patterns. A matching denied entry overrides the permitted ones.
TEST(PermissionCheck, MatchesOriginKindAndWindowOrWebViewPatterns) {
    PagePermissionSet set;
    set.permitted[{"window", "title"}] = {local_in({"main"})};
    set.permitted[{"window", "theme"}] = {local_in({"tool-*"})};
    // The list of windows is empty, so the web-view label alone has to match: local_panel is in
    // the window "side" and is still allowed.
    set.permitted[{"window", "scale_factor"}] = {local_in({}, {"panel"})};
    set.permitted[{"app", "name"}] = {
        {OriginKind::remote_pages({"https://*.tevlora.example/*"}), {"main"}, {}, std::nullopt}};
    set.permitted[{"app", "version"}] = {local_in({"*"})};
    // The permitted entry above matches all windows, this one included, so the refusal of
    // local_secret can come only from here.
    set.denied[{"app", "version"}] = {local_in({"secret"})};

    const Caller local_main{true, "weft://localhost", "main", "main"};
    const Caller local_tool{true, "weft://localhost", "tool-7", "tool-7"};
    const Caller local_panel{true, "weft://localhost", "side", "panel"};
    const Caller local_secret{true, "weft://localhost", "secret", "secret"};
    const Caller admin{false, "https://admin.tevlora.example", "main", "main"};
    const Caller elsewhere{false, "https://evil.example", "main", "main"};
    // Contains the permitted domain but does not end with it. A pattern matched anywhere in the
    // host would let it in.
    const Caller lookalike{false, "https://tevlora.example.evil.example", "main", "main"};

    struct Case {
        OperationKey key;
        // Some rows build their Caller in place. Brace initialisation of an aggregate keeps such a
        // temporary alive as long as the array, which would no longer hold if Case had a
        // constructor taking the reference.
        const Caller& caller;
        bool allowed;
    };
    const Case cases[] = {
        {{"window", "title"}, local_main, true},
        {{"window", "title"}, admin, false},      // remote page, local-only entry
        {{"window", "title"}, local_tool, false}, // other window
        {{"window", "title"}, {true, "weft://localhost", "Main", "Main"}, false}, // case matters
        {{"window", "title"}, {true, "weft://localhost", "main2", "main2"}, false},
        {{"window", "theme"}, local_tool, true},
        {{"window", "theme"}, local_main, false},
        {{"window", "scale_factor"}, local_panel, true}, // by web-view label
        {{"window", "scale_factor"}, local_main, false},
        {{"app", "name"}, admin, true},
        {{"app", "name"}, elsewhere, false},
        {{"app", "name"}, lookalike, false},
        {{"app", "name"}, local_main, false}, // a remote grant is not a local one
        {{"app", "version"}, local_main, true},
        {{"app", "version"}, local_secret, false},  // denied wins
        {{"app", "identifier"}, local_main, false}, // no entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_allowed(set, c.key, c.caller), c.allowed)
            << c.key.service << "|" << c.key.operation << " for " << c.caller.origin << " in "
            << c.caller.window;
}

TEST(PermissionCheck, UrlsMustMatchAnAllowPatternAndNoDenyPattern) {
    // The deny pattern is in a scope that allows nothing itself, which shows that it also limits
    // what the other scope allows.
    std::vector<ServiceScope> scopes = {
        {{{.url = "mailto:*"}, {.url = "tel:*"}, {.url = "http://*"}, {.url = "https://*"}}, {}},
        {{}, {{.url = "https://blocked.example/*"}}}};
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://tevlora.example/orders", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:shop@tevlora.example", true},
        {"tel:+420123456789", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://tevlora.example/", false},
        {" https://tevlora.example/", false},
        {"ftp://tevlora.example/", false},
        {"https://blocked.example/x", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_in_scope(scopes, c.url), c.allowed) << c.url;
    // With no scopes at all nothing is allowed, so an empty list does not mean unlimited.
    EXPECT_FALSE(url_in_scope({}, "https://tevlora.example/"));
}

TEST(PermissionCheck, ScopesForACallAreTheServiceScopeAndTheMatchingEntriesOwn) {
    PagePermissionSet set;
    set.service_scopes["opener"] = {{{.url = "https://*"}}, {}};
    // The numbers 0 and 1 are keys that the last field of the permitted entries below refers to.
    set.operation_scopes[0] = {{{.url = "tel:*"}}, {}};
    set.operation_scopes[1] = {{{.url = "mailto:*"}}, {}};
    set.permitted[{"opener", "open_url"}] = {{OriginKind::local_pages(), {"main"}, {}, 0},
                                             {OriginKind::local_pages(), {"other"}, {}, 1}};
    const Caller main{true, "weft://localhost", "main", "main"};
    auto scopes = scopes_for(set, {"opener", "open_url"}, main);
    // One scope from the service and one from the entry for "main". The entry for "other" does not
    // match this caller, so its scope 1 and the mailto pattern in it stay out.
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_TRUE(url_in_scope(scopes, "tel:1"));
    EXPECT_FALSE(url_in_scope(scopes, "mailto:a@b"));
}

// Each service lists its name, its operations, the operations in its default set and the scope
// that comes with that set. Both services have an operation outside the default set, so the tests
// can tell the two lists apart.
std::vector<CatalogueService> small_catalogue() {
    return {{"window", {"title", "set_title", "is_maximized"}, {"title", "is_maximized"}, {}},
            {"opener",
             {"open_url", "open_path"},
             {"open_url"},
             {{{.url = "https://*"}, {.url = "mailto:*"}}, {}}}};
}

// A name such as "window:default" stands for the service's default operations, while
// "window:allow-set-title" names one operation, with hyphens for the underscores of set_title.
TEST(CapabilityResolution, ExpandsDefaultSetsAndMergesServiceScopes) {
    std::vector<json> declarations = {
        json{{"identifier", "main"},
             {"windows", {"main"}},
             {"permissions", {"window:default", "opener:default", "opener:default"}}},
        json{{"identifier", "tools"},
             {"windows", {"tool-*"}},
             {"permissions", {"window:allow-set-title"}}},
    };
    auto set = resolve_capabilities(declarations, small_catalogue());
    ASSERT_TRUE(set) << set.error().message;
    // Two from the window defaults, one from the opener defaults, and set_title from the second
    // declaration.
    EXPECT_EQ(set->permitted.size(), 4u);
    EXPECT_EQ(set->permitted.at({"window", "title"}),
              std::vector<PermittedOperation>{local_in({"main"})});
    EXPECT_EQ(set->permitted.at({"opener", "open_url"}).size(), 1u); // merged, not doubled
    EXPECT_EQ(set->permitted.at({"window", "set_title"}),
              std::vector<PermittedOperation>{local_in({"tool-*"})});
    EXPECT_FALSE(set->permitted.contains({"opener", "open_path"}));
    // The opener defaults are asked for twice, but their two URL patterns are present once.
    EXPECT_EQ(set->service_scopes.at("opener").allow.size(), 2u);
    EXPECT_TRUE(set->denied.empty());
}

// A declaration with remote URLs gives its permissions to those pages and not to local ones. A
// permission without a service prefix is stored under an empty service name, and a deny entry goes
// to the denied map.
TEST(CapabilityResolution, ReadsRemoteGrantsDenialsCommandsAndOwnScopes) {
    std::vector<json> declarations = {
        json{{"identifier", "site"},
             {"windows", {"main"}},
             {"remote", {{"urls", {"https://admin.tevlora.example/*"}}}},
             {"permissions",
              {"window:deny-title", "allow-greet",
               json{{"identifier", "opener:allow-open-url"}, {"allow", {{{"url", "tel:*"}}}}}}}}};
    auto set = resolve_capabilities(declarations, small_catalogue());
    ASSERT_TRUE(set) << set.error().message;
    const auto& grant = set->permitted.at({"", "greet"}).front();
    EXPECT_FALSE(grant.origin.local);
    EXPECT_EQ(grant.origin.remote_urls,
              std::vector<std::string>{"https://admin.tevlora.example/*"});
    EXPECT_TRUE(set->denied.contains({"window", "title"}));
    const auto& open = set->permitted.at({"opener", "open_url"}).front();
    // Must stop the test when empty, since the next line uses the value as the key of the
    // operation's own scope.
    ASSERT_TRUE(open.scope.has_value());
    EXPECT_EQ(set->operation_scopes.at(*open.scope).allow.front().url, "tel:*");
}

// A declaration that can't be resolved fails as a whole instead of losing the faulty entry. An
// empty list of remote URLs is an error too, and is not read as a grant to local pages.
TEST(CapabilityResolution, FailsOnWhatTheCatalogueDoesNotKnow) {
    const std::pair<json, std::string> cases[] = {
        {{{"windows", {"main"}}, {"permissions", {"clock:default"}}}, "unknown service"},
        {{{"windows", {"main"}}, {"permissions", {"window:allow-fly"}}}, "no such operation"},
        {{{"windows", {"main"}}, {"permissions", {"window:everything"}}}, "expected default"},
        {{{"windows", {"main"}}, {"permissions", {"default"}}}, "no default set"},
        {{{"permissions", {"window:default"}}}, "names no window"},
        {{{"windows", {"main"}}, {"permissions", "window:default"}}, "must be a list"},
        {{{"windows", {"main"}},
          {"remote", {{"urls", json::array()}}},
          {"permissions", json::array()}},
         "lists no URL pattern"},
    };
    for (const auto& [declaration, message] : cases) {
        auto set = resolve_capabilities({declaration}, small_catalogue());
        ASSERT_FALSE(set) << declaration.dump();
        // Looks for a part of the message, so the text around it may change without breaking the
        // test.
        EXPECT_NE(set.error().message.find(message), std::string::npos) << set.error().message;
    }
}

TEST(CapabilityResolution, WritesSourceThatNamesEveryEntry) {
    PagePermissionSet set;
    // The quote in the window name checks that strings are escaped, as the generated source would
    // not compile without it.
    set.permitted[{"window", "title"}] = {local_in({"ma\"in"})};
    set.service_scopes["opener"] = {{{.url = "https://*"}}, {}};
    // The qualified name is split: the part before the last colons becomes the namespace and the
    // rest the function's name.
    std::string source = permission_set_source(set, "app::permissions");
    EXPECT_NE(source.find("namespace app {"), std::string::npos);
    EXPECT_NE(source.find("weft::PagePermissionSet permissions()"), std::string::npos);
    EXPECT_NE(source.find("set.permitted[{\"window\", \"title\"}].push_back("
                          "{weft::OriginKind::local_pages(), {\"ma\\\"in\"}, {}, std::nullopt});"),
              std::string::npos)
        << source;
    // A path that is not set is written out as std::nullopt, so the generated initialiser names
    // both fields.
    EXPECT_NE(source.find("set.service_scopes.emplace(\"opener\", weft::ServiceScope{{{.url = "
                          "\"https://*\", .path = std::nullopt}}, {}});"),
              std::string::npos)
        << source;
}

} // namespace
} // namespace weft
