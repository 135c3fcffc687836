// Tray icons for pages, through the bridge's transport of the fake backend: what the core keeps,
// what it asks of the platform, what it refuses, and how the user's input reaches pages.
#include "weft/app.hpp"
#include "weft/catalogue.hpp"
#include "weft/testing/fake_backend.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace weft {
namespace {

using nlohmann::json;
using testing::FakeBackend;
using testing::FakePagePlatform;

// Every default operation for local pages in the windows "main" and "other".
AppDefinition two_windows() {
    AppDefinition definition;
    for (std::string label : {"main", "other"}) {
        WindowEntry entry;
        entry.label = label;
        definition.windows.push_back(entry);
    }
    // Each operation gets a grant naming both windows, so when a call from "main" or "other" fails
    // in these tests, the service refused it and not the permission check. The URL scope and
    // expiry positions are left empty.
    for (const auto& service : catalogue())
        for (const auto& operation : service.default_operations)
            definition.permissions.permitted[{service.name, operation}].push_back(
                {OriginKind::local_pages(), {"main", "other"}, {}, std::nullopt});
    return definition;
}

// A page call's outcome: the JSON value, or the error text the page's promise rejects with.
struct Answer {
    // Tells which of the next two members counts: `call` fills `value` on success and leaves
    // `error` empty, and on a refusal fills `error` and leaves `value` null. Null is also an
    // ordinary success value, so `value` alone does not show the outcome.
    bool ok = false;
    json value;
    std::string error;
};

// Runs `body` inside the event loop of an application with the two windows, then ends it.
struct TrayHarness {
    testing::FakeBackendHarness harness;

    // `body` runs inside the setup callback, and exit is requested straight after it, so the loop
    // ends by itself. A failed ASSERT in `body` returns from `body` alone: exit(0) is still
    // reached and the test finishes instead of hanging.
    void run(const std::function<void(TrayHarness&)>& body) {
        auto code = harness.builder()
                        .setup([&](App& app) -> Result<void> {
                            body(*this);
                            app.handle().exit(0);
                            return {};
                        })
                        .run_until_exit(two_windows());
        // `code` holds an error when the application itself could not start or run. Without this
        // check a `body` that never ran would pass as a test with no failures.
        ASSERT_TRUE(code) << code.error().message;
    }

    FakeBackend& backend() { return *harness.backend; }
    FakePagePlatform& platform() { return harness.backend->platform(); }

    // `name` comes without the "plugin:" prefix, so "tray|new" is sent as "plugin:tray|new".
    // Errors about arguments quote the full command, which is why the expected texts below carry
    // the prefix although the calls do not.
    Answer call(const std::string& name, json args, const std::string& window = "main") {
        auto reply = backend().invoke(window, "plugin:" + name, args);
        if (reply) return {true, *reply, ""};
        return {false, json(), reply.error().message};
    }
    // For calls that must succeed. It reports with EXPECT, since ASSERT cannot return from a
    // function that yields a value; after a failure the caller gets null, and reading a number out
    // of that throws.
    json ok(const std::string& name, json args, const std::string& window = "main") {
        Answer answer = call(name, std::move(args), window);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
        return answer.value;
    }
    // For calls that must be refused. On an unexpected success it reports the value and returns
    // the empty text, so the caller's comparison with the expected message fails as well.
    std::string error(const std::string& name, json args, const std::string& window = "main") {
        Answer answer = call(name, std::move(args), window);
        EXPECT_FALSE(answer.ok) << name << " succeeded with " << answer.value.dump();
        return answer.error;
    }
    // A 1 x 1 image held for the page in "main".
    std::uint32_t image(std::uint8_t red) {
        // One pixel takes four bytes, red first and opaque. `image|new` answers with the bare
        // resource id, which converts from JSON to the return type here, unlike `tray|new` and
        // `menu|new`, whose answers are objects with a "rid" member.
        return ok("image|new", {{"rgba", {red, 0, 0, 255}}, {"width", 1}, {"height", 1}});
    }
    // A menu or menu item made by the page in `window`; gives its resource id.
    json menu_node(const std::string& kind, json options, const std::string& window = "main") {
        // The id stays JSON, so callers can put it into later arguments, or print it with dump()
        // for an expected message, without converting it.
        return ok("menu|new", {{"kind", kind}, {"options", std::move(options)}}, window)["rid"];
    }
};

// A folder of its own for one test, removed afterwards.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp writes the unique suffix over the six X characters in place, so the name must be
        // a writable array and not a pointer to a literal.
        char name[] = "/tmp/weft-tray-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

TEST(Tray, MakesAnIconWithItsStateAndFindsItById) {
    // Declared before the harness and therefore destroyed after it, so the folder still exists
    // while the application that was given its path is being torn down.
    Folder temp;
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        auto icon = t.image(200);
        json made = t.ok("tray|new", {{"id", "orders"},
                                      {"icon", icon},
                                      {"iconAsTemplate", true},
                                      {"title", "Orders"},
                                      {"tooltip", "3 new orders"},
                                      {"showMenuOnLeftClick", false},
                                      {"tempDirPath", temp.path.string()}});
        ASSERT_TRUE(made.is_object());
        EXPECT_EQ(made["id"], "orders");
        // The resource id is also the key under which the fake platform keeps the icon, so a test
        // can go from a page's answer directly to what the desktop would show.
        auto rid = made["rid"].get<std::uint32_t>();
        ASSERT_EQ(t.platform().tray_icons.count(rid), 1u);
        const TrayIconState& shown = t.platform().tray_icons.at(rid).state;
        ASSERT_TRUE(shown.icon);
        // The colour comes from `image(200)`: red 200, green and blue 0, alpha 255. Seeing these
        // bytes here shows that the id in "icon" was resolved to the image's pixels before the
        // platform was asked.
        EXPECT_EQ(shown.icon->rgba, (std::vector<std::uint8_t>{200, 0, 0, 255}));
        EXPECT_TRUE(shown.icon_is_template);
        EXPECT_EQ(shown.title, "Orders");
        EXPECT_EQ(shown.tooltip, "3 new orders");
        EXPECT_FALSE(shown.menu_on_left_click);
        // "visible" was not among the options above, so this is the default and not an echo of an
        // argument.
        EXPECT_TRUE(shown.visible);
        EXPECT_EQ(shown.temp_dir, temp.path);

        EXPECT_EQ(t.ok("tray|get_by_id", {{"id", "orders"}}), json(rid));
        // An unknown id is an ordinary answer of null for `get_by_id`, whereas `remove_by_id`
        // treats it as an error.
        EXPECT_EQ(t.ok("tray|get_by_id", {{"id", "nothing"}}), json());
        // Icons are held by their window: another window does not see them.
        EXPECT_EQ(t.ok("tray|get_by_id", {{"id", "orders"}}, "other"), json());

        // Without an id, the resource id names the icon; defaults are a visible icon whose
        // main button opens the menu.
        json plain = t.ok("tray|new", json::object());
        // The generated id is the resource id in decimal text: an icon with rid 5 gets the id "5".
        // dump() of a JSON number gives the same digits.
        EXPECT_EQ(plain["id"], plain["rid"].dump());
        const TrayIconState& defaults =
            t.platform().tray_icons.at(plain["rid"].get<std::uint32_t>()).state;
        EXPECT_FALSE(defaults.icon || defaults.title || defaults.tooltip || defaults.temp_dir);
        EXPECT_TRUE(defaults.visible && defaults.menu_on_left_click);
    });
}

TEST(Tray, ChangesReachThePlatformOneAtATime) {
    Folder temp;
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        // Made with nothing but an id, so the rows below start from the defaults. Creation itself
        // is not recorded as a change, which the count at the end of the test relies on.
        auto rid = t.ok("tray|new", {{"id", "orders"}})["rid"];
        auto red = t.image(255);
        // One row is an operation, its arguments without "rid", the single kind of change the
        // platform must be told of, and a check of the whole state the platform then holds.
        struct Case {
            std::string operation;
            json args;
            TrayChange change;
            std::function<bool(const TrayIconState&)> shown;
        };
        // The rows run in order on one icon and build on each other. "set_icon_as_template" sends
        // no image, so its check for one holds only because the row before set it; the rows that
        // send null likewise clear what an earlier row put there.
        const Case cases[] = {
            {"set_icon",
             {{"icon", red}},
             TrayChange::icon,
             [](const auto& s) { return s.icon && s.icon->rgba[0] == 255; }},
            {"set_icon_as_template",
             {{"asTemplate", true}},
             TrayChange::icon,
             [](const auto& s) { return s.icon && s.icon_is_template; }},
            {"set_icon_with_as_template",
             {{"icon", nullptr}, {"asTemplate", false}},
             TrayChange::icon,
             [](const auto& s) { return !s.icon && !s.icon_is_template; }},
            {"set_title",
             {{"title", "Orders"}},
             TrayChange::title,
             [](const auto& s) { return s.title == "Orders"; }},
            {"set_title",
             {{"title", nullptr}},
             TrayChange::title,
             [](const auto& s) { return !s.title; }},
            {"set_tooltip",
             {{"tooltip", "Nothing new"}},
             TrayChange::tooltip,
             [](const auto& s) { return s.tooltip == "Nothing new"; }},
            {"set_visible",
             {{"visible", false}},
             TrayChange::visible,
             [](const auto& s) { return !s.visible; }},
            {"set_show_menu_on_left_click",
             {{"onLeft", false}},
             TrayChange::menu_on_left_click,
             [](const auto& s) { return !s.menu_on_left_click; }},
            {"set_temp_dir_path",
             {{"path", temp.path.string()}},
             TrayChange::temp_dir,
             [&](const auto& s) { return s.temp_dir == temp.path; }},
            {"set_temp_dir_path",
             {{"path", nullptr}},
             TrayChange::temp_dir,
             [](const auto& s) { return !s.temp_dir; }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.operation + " " + c.args.dump());
            json args = c.args;
            // The rid is added to a copy, as the rows are const and it is the same for all of
            // them.
            args["rid"] = rid;
            EXPECT_EQ(t.ok("tray|" + c.operation, args), json());
            const auto& icon = t.platform().tray_icons.at(rid.get<std::uint32_t>());
            // Tells what kind the latest change was, but not how many there were.
            // "set_icon_with_as_template" alters two fields of the state and must still arrive as
            // one icon change.
            EXPECT_EQ(icon.changes.back(), c.change);
            EXPECT_TRUE(c.shown(icon.state));
        }
        // Ten rows must have given exactly ten changes. An operation that told the platform twice,
        // say once for the image and once for the template flag, would pass the checks in the loop
        // and fail here.
        EXPECT_EQ(t.platform().tray_icons.at(rid.get<std::uint32_t>()).changes.size(),
                  std::size(cases));
    });
}

TEST(Tray, RefusesWhatItCannotDoAndKeepsWhatItHas) {
    Folder temp;
    std::filesystem::path file = temp.path / "a-file";
    // The unnamed stream closes at the end of the statement, so the file is on disk before the
    // application starts. Its path is absolute, so it gets past the first check on temporary
    // folders and fails the second, being no folder.
    std::ofstream(file) << "x";
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        auto rid = t.ok("tray|new", {{"id", "orders"}, {"title", "Orders"}})["rid"];
        // Held by the other window and used in two ways below: its id is taken for a new icon in
        // "main" too, yet "main" can neither remove it by id nor change it by resource id. Ids are
        // unique across both windows, while access is per window.
        auto in_other = t.ok("tray|new", {{"id", "other-orders"}}, "other")["rid"];
        auto image = t.image(1);
        // An image of 0 x 0 can be made and held; it is refused only when it is to become a tray
        // icon's picture.
        auto empty = t.ok("image|new", {{"rgba", json::array()}, {"width", 0}, {"height", 0}});
        // A real resource of the wrong kind. A plain item is neither an image nor a menu, so the
        // refusal says what it is not instead of calling the id invalid.
        auto item = t.menu_node("normal", {{"id", "quit"}, {"text", "Quit"}});
        // A proper menu, but one held by "other". From "main" it is refused in the same words as
        // 9999, an id nobody holds.
        auto in_other_menu = t.menu_node("menu", json::object(), "other");
        struct Case {
            std::string operation;
            json args;
            std::string error;
        };
        // The calls are made from "main". Wrong JSON types, such as -1 or 7, are refused with a
        // text naming the argument and the command, whereas well-formed values the service cannot
        // use get the service's own message. The id of 257 characters is one byte over the limit
        // of 256.
        const Case cases[] = {
            {"new", {{"id", "orders"}}, "a tray icon with id \"orders\" exists"},
            {"new", {{"id", "other-orders"}}, "a tray icon with id \"other-orders\" exists"},
            {"new", {{"id", ""}}, "a tray icon's id must not be empty"},
            {"new", {{"id", std::string(257, 'x')}}, "a tray icon's id is longer than 256 bytes"},
            {"new", {{"icon", 9999}}, "resource id 9999 is invalid"},
            {"new", {{"icon", rid}}, "resource id " + rid.dump() + " is invalid"},
            {"new", {{"icon", item}}, "resource id " + item.dump() + " is not an image"},
            {"new", {{"icon", empty}}, "a tray icon's image must not be empty"},
            {"new",
             {{"icon", -1}},
             "invalid args `icon` for command `plugin:tray|new`: invalid type: integer `-1`, "
             "expected u32"},
            {"new",
             {{"title", 7}},
             "invalid args `title` for command `plugin:tray|new`: invalid type: integer `7`, "
             "expected a string"},
            {"new",
             {{"tempDirPath", "relative/icons"}},
             "the tray icon's temporary folder must be an absolute path, not \"relative/icons\""},
            {"new",
             {{"tempDirPath", file.string()}},
             "the tray icon's temporary folder \"" + file.string() +
                 "\" is not an existing folder"},
            {"new", {{"menu", 9999}}, "resource id 9999 is invalid"},
            {"new", {{"menu", item}}, "resource id " + item.dump() + " is not a menu"},
            {"new", {{"menu", image}}, "resource id " + std::to_string(image) + " is not a menu"},
            {"new",
             {{"menu", in_other_menu}},
             "resource id " + in_other_menu.dump() + " is invalid"},
            {"remove_by_id", {{"id", "nothing"}}, "there is no tray icon with id \"nothing\""},
            {"remove_by_id",
             {{"id", "other-orders"}},
             "there is no tray icon with id \"other-orders\""},
            {"set_title",
             {{"rid", 9999}, {"title", "x"}},
             "there is no tray icon with resource id 9999"},
            {"set_title",
             {{"rid", image}, {"title", "x"}},
             "there is no tray icon with resource id " + std::to_string(image)},
            {"set_title",
             {{"rid", in_other}, {"title", "x"}},
             "there is no tray icon with resource id " + in_other.dump()},
            {"set_title",
             {{"title", "x"}},
             "command plugin:tray|set_title missing required key rid"},
            {"set_visible",
             {{"rid", rid}, {"visible", "yes"}},
             "invalid args `visible` for command `plugin:tray|set_visible`: invalid type: string "
             "\"yes\", expected a boolean"},
            {"set_icon", {{"rid", rid}, {"icon", 9999}}, "resource id 9999 is invalid"},
            {"set_menu",
             {{"rid", rid}, {"menu", item}},
             "resource id " + item.dump() + " is not a menu"},
            {"set_temp_dir_path",
             {{"rid", rid}, {"path", ""}},
             "the tray icon's temporary folder must be an absolute path, not \"\""},
            {"set_temp_dir_path",
             {{"rid", rid}, {"path", (temp.path / "gone").string()}},
             "the tray icon's temporary folder \"" + (temp.path / "gone").string() +
                 "\" is not an existing folder"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(t.error("tray|" + c.operation, c.args), c.error)
                << c.operation << " " << c.args.dump();
        // Nothing of that changed the icon or made another one.
        const auto& icon = t.platform().tray_icons.at(rid.get<std::uint32_t>());
        EXPECT_EQ(icon.state.title, "Orders");
        // The rows that named this icon's rid asked for changes of visibility, image, menu and
        // folder. An empty list shows that each was refused before the platform heard of it.
        EXPECT_TRUE(icon.changes.empty());
        // The two are "orders" and "other-orders", so no refused "new" left an icon behind on the
        // desktop.
        EXPECT_EQ(t.platform().tray_icons.size(), 2u);

        // A desktop that shows no tray icons, or cannot show a change: the page is told why and
        // nothing is held or changed.
        t.platform().tray_failure = "the desktop shows no tray icons";
        EXPECT_EQ(t.error("tray|new", {{"id", "later"}}), "the desktop shows no tray icons");
        // Had the core recorded the icon before asking the platform, "later" would be found here
        // although the desktop never showed it.
        EXPECT_EQ(t.ok("tray|get_by_id", {{"id", "later"}}), json());
        EXPECT_EQ(t.error("tray|set_title", {{"rid", rid}, {"title", "New"}}),
                  "the desktop shows no tray icons");
        EXPECT_EQ(t.platform().tray_icons.at(rid.get<std::uint32_t>()).state.title, "Orders");
        t.platform().tray_failure.reset();
        // The same call that was just refused now succeeds, so a failure of the platform leaves
        // the icon usable.
        EXPECT_EQ(t.ok("tray|set_title", {{"rid", rid}, {"title", "New"}}), json());

        // A window holds a bounded number of icons; the other window is not held to its count.
        for (int made = 1; made < 32; ++made)
            ASSERT_TRUE(t.call("tray|new", json::object()).ok) << made;
        // "main" holds "orders" and the 31 icons of the loop, which starts at 1 to count the
        // first, so this would be the 33rd. The refused "later" takes no place: otherwise the
        // loop's last icon would already have failed.
        EXPECT_EQ(t.error("tray|new", json::object()), "a window holds at most 32 tray icons");
        EXPECT_TRUE(t.call("tray|new", json::object(), "other").ok);
    });
}

TEST(Tray, IconsAreResourcesOfTheirWindow) {
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        // The variables are named after what becomes of each icon: removed by id, released as a
        // resource, closed with its window, or kept to the end as the one that nothing may touch.
        auto removed = t.ok("tray|new", {{"id", "a"}})["rid"].get<std::uint32_t>();
        auto released = t.ok("tray|new", {{"id", "b"}})["rid"].get<std::uint32_t>();
        auto closed = t.ok("tray|new", {{"id", "c"}}, "other")["rid"].get<std::uint32_t>();
        auto kept = t.ok("tray|new", {{"id", "d"}})["rid"].get<std::uint32_t>();

        EXPECT_EQ(t.ok("tray|remove_by_id", {{"id", "a"}}), json());
        // Removing is not repeatable: the second call is an error, so a page can tell that the
        // icon was already gone.
        EXPECT_EQ(t.error("tray|remove_by_id", {{"id", "a"}}),
                  "there is no tray icon with id \"a\"");
        // The resource is released like an image; a window cannot release another's icon.
        EXPECT_EQ(t.error("resources|close", {{"rid", closed}}),
                  "resource id " + std::to_string(closed) + " is invalid");
        // Releasing the resource takes the icon off the desktop too, as the list of removed icons
        // below shows; there is no need to remove it by id first.
        EXPECT_EQ(t.ok("resources|close", {{"rid", released}}), json());
        EXPECT_EQ(t.error("resources|close", {{"rid", released}}),
                  "resource id " + std::to_string(released) + " is invalid");
        EXPECT_EQ(t.ok("tray|get_by_id", {{"id", "b"}}), json());
        // A closed window's icons go with it, and their ids are free again.
        t.backend().close("other");
        // The order is that of the three endings above, and each id appears once. The refused
        // close and the repeated removals must not have reached the platform.
        EXPECT_EQ(t.platform().removed_tray_icons,
                  (std::vector<std::uint32_t>{removed, released, closed}));
        EXPECT_EQ(t.platform().tray_icons.size(), 1u);
        EXPECT_EQ(t.platform().tray_icons.count(kept), 1u);
        // "c" belonged to the closed window, and ids are unique across windows, so "main" could
        // not take it if the closing had left it registered.
        EXPECT_TRUE(t.ok("tray|new", {{"id", "c"}})["rid"].is_number());
    });
}

TEST(Tray, TheUsersInputReachesListeningPagesAsEvents) {
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        auto rid = t.ok("tray|new", {{"id", "orders"}})["rid"].get<std::uint32_t>();
        // The page that listens is "other" while the icon is held by "main", so tray events are
        // not limited to the window that made the icon. Each event has its own handler number, by
        // which the scripts below are told apart. Only the first pair spells its type; the others
        // take the type deduced from it.
        for (auto [event, handler] :
             {std::pair{"weft:tray:click", 11}, {"weft:tray:scroll", 12}, {"weft:tray:menu", 13}})
            t.ok("event|listen", {{"event", event}, {"handler", handler}}, "other");
        auto& platform = t.platform();
        // Drops anything the set-up calls sent to the pages, so the count below covers the user's
        // input alone.
        platform.scripts.clear();

        platform.tray_input(rid, TrayClick{TrayButton::left, PhysicalPosition{40, 2}});
        // A desktop may not say where the click was. The payload then has "position" as null and
        // does not leave the member out.
        platform.tray_input(rid, TrayClick{TrayButton::middle, std::nullopt});
        // The flag stands for the direction: true becomes the orientation "horizontal" in the
        // payload. The negative delta must arrive with its sign.
        platform.tray_input(rid, TrayScroll{-120, true});
        platform.tray_input(rid, TrayMenuChoice{"quit"});
        const std::pair<int, json> expected[] = {
            {11,
             {{"id", "orders"},
              {"rid", rid},
              {"button", "left"},
              {"position", {{"x", 40}, {"y", 2}}}}},
            {11, {{"id", "orders"}, {"rid", rid}, {"button", "middle"}, {"position", nullptr}}},
            {12, {{"id", "orders"}, {"rid", rid}, {"delta", -120}, {"orientation", "horizontal"}}},
            {13, {{"id", "orders"}, {"rid", rid}, {"item", "quit"}}},
        };
        // Must stop the test on a mismatch, because the loop indexes both lists by the same
        // counter.
        ASSERT_EQ(platform.scripts.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const auto& [webview, script] = platform.scripts[i];
            EXPECT_EQ(webview, "other");
            std::string prefix = "window.__WEFT_IPC__&&window.__WEFT_IPC__.deliver(" +
                                 std::to_string(expected[i].first) + ",";
            ASSERT_TRUE(script.starts_with(prefix)) << script;
            // What remains after the prefix is the JSON message and the closing parenthesis; the
            // final 1 in the length drops that parenthesis.
            json message =
                json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
            EXPECT_EQ(message["payload"], expected[i].second) << i;
        }

        // Input that arrives after the icon went reaches nobody.
        auto sink = platform.tray_icons.at(rid).input;
        t.ok("tray|remove_by_id", {{"id", "orders"}});
        // `sink` was copied before the removal, since the platform's entry is gone by now. Calling
        // it plays a desktop that reports a click late, and the unchanged number of scripts shows
        // it was dropped.
        sink(rid, TrayClick{});
        EXPECT_EQ(platform.scripts.size(), std::size(expected));
    });
}

TEST(Tray, MenusStayInStepWithTheModelAndTheirChoicesAreTrayEvents) {
    TrayHarness t;
    t.run([&](TrayHarness& t) {
        // Children are made before their parents because "items" takes resource ids. The result is
        // a menu with the item "quit" and the submenu "more", which in turn holds "deep".
        auto quit = t.menu_node("normal", {{"id", "quit"}, {"text", "Quit"}});
        auto deep = t.menu_node("normal", {{"id", "deep"}, {"text", "Deep"}});
        auto more = t.menu_node("submenu", {{"text", "More"}, {"items", {deep}}});
        auto menu = t.menu_node("menu", {{"items", {quit, more}}});
        auto rid = t.ok("tray|new", {{"id", "orders"}, {"menu", menu}})["rid"].get<std::uint32_t>();
        auto other = t.ok("tray|new", {{"id", "plain"}})["rid"].get<std::uint32_t>();
        // Both events go to handler 7, so the messages below are told apart by their "event"
        // member and not by the handler.
        for (auto event : {"weft:tray:menu", "weft:menu"})
            t.ok("event|listen", {{"event", event}, {"handler", 7}});

        // The page lets its own hold go; the icon keeps the menu, and changes reach its copy.
        EXPECT_EQ(t.ok("resources|close", {{"rid", menu}}), json());
        // The page changes the item through its own id for it, after the menu around it was let
        // go. The new text has to reach the copy that the platform keeps for the icon.
        EXPECT_EQ(t.ok("menu|set_text", {{"rid", quit}, {"text", "Quit Tevlora"}}), json());
        const auto& shown = t.platform().tray_icons.at(rid).state.menu;
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->children.size(), 2u);
        EXPECT_EQ(shown->children[0].text, "Quit Tevlora");
        // The backend reports a choice by this key and not by the page's id "deep". The item sits
        // one level down, in the second child, so the choices below also cover nested items.
        std::uint64_t deep_key = shown->children[1].children.at(0).key;

        // A choice in a tray menu (which belongs to no window) is a tray event and a menu event;
        // the same item chosen in a window's menu is only the latter.
        t.platform().scripts.clear();
        t.backend().activate_menu_item(deep_key, "");
        t.backend().activate_menu_item(deep_key, "main");
        std::vector<json> payloads;
        for (const auto& [webview, script] : t.platform().scripts) {
            // A script has the form deliver(7,{...}) and its first comma is the one after the
            // handler. The message starts behind it and ends one character before the end of the
            // script, at the closing parenthesis.
            auto start = script.find(',') + 1;
            payloads.push_back(json::parse(script.substr(start, script.size() - start - 1)));
        }
        // Two messages come from the choice without a window and one from the choice in "main".
        // The checks after this also fix their order: the menu event comes before the tray event.
        ASSERT_EQ(payloads.size(), 3u);
        EXPECT_EQ(payloads[0]["event"], "weft:menu");
        EXPECT_EQ(payloads[1]["event"], "weft:tray:menu");
        EXPECT_EQ(payloads[1]["payload"], (json{{"id", "orders"}, {"rid", rid}, {"item", "deep"}}));
        EXPECT_EQ(payloads[2]["event"], "weft:menu");

        // Another icon can show the same menu; taking it off the first leaves the second's.
        EXPECT_EQ(t.ok("tray|set_menu", {{"rid", other}, {"menu", more}}), json());
        // `more` is a submenu and was accepted as the other icon's menu in the call before,
        // although a plain item is refused. Null takes the menu off this icon.
        EXPECT_EQ(t.ok("tray|set_menu", {{"rid", rid}, {"menu", nullptr}}), json());
        EXPECT_FALSE(t.platform().tray_icons.at(rid).state.menu);
        // Exactly one change, the removal. Neither the menu given at creation nor the new text of
        // "quit" is recorded as a change of the icon.
        EXPECT_EQ(t.platform().tray_icons.at(rid).changes, std::vector{TrayChange::menu});
        t.platform().scripts.clear();
        // The same key still works, as the item is now shown through the second icon's menu.
        t.backend().activate_menu_item(deep_key, "");
        ASSERT_EQ(t.platform().scripts.size(), 2u);
        // The tray event must now name "plain", the icon that still shows the item. The text
        // search relies on nlohmann::json writing members in alphabetical order, which puts "item"
        // right after "id"; the object is left open because "rid" follows.
        EXPECT_NE(t.platform().scripts[1].second.find(R"("payload":{"id":"plain","item":"deep")"),
                  std::string::npos)
            << t.platform().scripts[1].second;
    });
}

} // namespace
} // namespace weft
