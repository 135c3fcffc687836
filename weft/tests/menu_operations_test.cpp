// The menu service's page operations over the fake backend: arguments, what a platform is asked
// to show, activations, and what a window's pages held going with the window.
#include "core/app_state.hpp"
#include "core/bridge/bridge.hpp"
#include "weft/catalogue.hpp"
#include "weft/testing/fake_backend.hpp"
#include "weft/testing/outcome.hpp"

#include <gtest/gtest.h>

namespace weft {
namespace {

using nlohmann::json;
using testing::FakeBackend;

// Grants the default operations of every service in the catalogue to local pages in the named
// windows. A page from another origin, or in a window not listed, gets nothing from this set, and
// the last test relies on that for its refused call.
PagePermissionSet local_pages_in(std::vector<std::string> windows) {
    PagePermissionSet set;
    for (const auto& service : catalogue())
        for (const auto& operation : service.default_operations)
            set.permitted[{service.name, operation}].push_back(
                {OriginKind::local_pages(), windows, {}, std::nullopt});
    return set;
}

WindowEntry window(std::string label) {
    WindowEntry entry;
    entry.label = std::move(label);
    return entry;
}

// Kinds are left out here, unlike in the menu model's tests. A menu has no text, so a whole bar
// starts with "{", and a separator shows as nothing between two commas.
std::string outline(const MenuEntry& entry) {
    std::string out = entry.text;
    if (entry.kind == MenuItemKind::check) out += entry.checked ? "[x]" : "[ ]";
    if (!entry.enabled) out += "(off)";
    if (!entry.children.empty()) {
        out += "{";
        for (std::size_t i = 0; i < entry.children.size(); ++i)
            out += (i ? "," : "") + outline(entry.children[i]);
        out += "}";
    }
    return out;
}

// Sets up a bridge over a fake platform with two open windows, "main" and "other", whose pages may
// use the default operations. Calls go through the bridge's dispatch, so permissions and argument
// checks apply to them as well.
struct Fixture {
    std::shared_ptr<FakeBackend::Record> record = std::make_shared<FakeBackend::Record>();
    std::shared_ptr<detail::AppState> state = std::make_shared<detail::AppState>();
    // Not an owner: the application state owns the backend, and the pointer is valid as long as
    // the state is.
    FakeBackend* backend = nullptr;
    std::shared_ptr<bridge::Bridge> bridge;

    Fixture() {
        state->definition.identity.name = "Tevlora";
        state->definition.identity.version = Version{0, 1, 3, {}, {}};
        state->definition.permissions = local_pages_in({"main", "other"});
        auto made = std::make_unique<FakeBackend>(record);
        // The address has to be taken before the move below empties `made`. Moving the unique
        // pointer does not move the backend itself, so the address stays right.
        backend = made.get();
        state->backend = std::move(made);
        bridge = std::make_shared<bridge::Bridge>(state);
        for (const char* label : {"main", "other"}) {
            // A window is first created on the platform and then announced to the bridge, as
            // nothing in this fixture passes the news on by itself. Tests that open or close a
            // window later do both steps too.
            EXPECT_TRUE(backend->create_window(window(label)));
            bridge->window_opened(label);
        }
    }

    testing::FakePagePlatform& platform() { return backend->platform(); }
    const bridge::BridgeState& held() { return bridge->state(); }

    // Runs one menu operation as a local page of window `in` and returns its reply. Success
    // without a result is a null value, which is why many tests compare with json().
    CommandReply call(const std::string& operation, json args = json::object(),
                      const std::string& in = "main") {
        // The callback fills this local, so the reply has to come before dispatch returns. If it
        // does not, the test records a failure and goes on with a system error, so no empty
        // optional is read.
        std::optional<CommandReply> answer;
        bridge->dispatch(
            {{"plugin:menu|" + operation, std::move(args), {}}, {true, "weft://localhost", in, in}},
            [&](CommandReply reply) { answer = std::move(reply); });
        EXPECT_TRUE(answer) << "no reply";
        return answer.value_or(fail(ErrorKind::system, "no reply"));
    }

    // A new node's resource id.
    json make(const std::string& kind, json options, const std::string& in = "main") {
        // On failure the result is a null value and not an id, so later calls that use it fail
        // with their own errors.
        auto made = call("new", {{"kind", kind}, {"options", std::move(options)}}, in);
        EXPECT_TRUE(made) << made.error().message;
        return made ? made->at("rid") : json();
    }

    // The key of the shown entry that `path` of child positions leads to in the window's bar.
    std::uint64_t shown_key(const std::string& label, std::vector<std::size_t> path) {
        // These keys are the ones an activation names, and they are not the resource ids that
        // pages use. {1} leads to the bar's second child, and an empty path gives the bar itself.
        // A missing window or position throws from `at`, so the test fails there.
        const MenuEntry* at = &platform().menu_bars.at(label);
        for (std::size_t index : path)
            at = &at->children.at(index);
        return at->key;
    }
};

// A success is turned into text as well. When a call that should fail goes through, the comparison
// then prints what it returned.
std::string error_of(const CommandReply& reply) {
    return reply ? "(success " + reply->dump() + ")" : reply.error().message;
}

TEST(MenuOperations, APageBuildsAWindowMenuThatFollowsItsChanges) {
    Fixture f;
    // The tree is built from the leaves up, because a menu's items are given as resource ids and
    // must exist before the menu that takes them.
    json archived = f.make("check", {{"id", "archived"}, {"text", "Archived"}});
    json create = f.make("normal", {{"id", "new"}, {"text", "New"}, {"accelerator", "Ctrl+N"}});
    json csv = f.make("normal", {{"id", "csv"}, {"text", "CSV"}, {"enabled", false}});
    json exports = f.make("submenu", {{"id", "export"}, {"text", "Export"}, {"items", {csv}}});
    json orders =
        f.make("submenu", {{"id", "orders"}, {"text", "Orders"}, {"items", {create, exports}}});
    json bar = f.make("menu", {{"items", {orders}}});
    // Still before the menu is shown, so this change is seen in the first bar the platform gets.
    // Position 1 puts Archived between New and Export.
    ASSERT_EQ(f.call("insert", {{"rid", orders}, {"items", {archived}}, {"position", 1}}), json());
    ASSERT_EQ(f.call("set_as_window_menu", {{"rid", bar}}), json());
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")),
              "{Orders{New,Archived[ ],Export{CSV(off)}}}");
    // The menu was set by a page in "main" and belongs to that window alone.
    EXPECT_FALSE(f.platform().menu_bars.contains("other"));

    // The menu is not set again after these calls. The bar the platform holds has to follow from
    // the changes themselves.
    ASSERT_EQ(f.call("set_text", {{"rid", create}, {"text", "New order"}}), json());
    ASSERT_EQ(f.call("set_checked", {{"rid", archived}, {"checked", true}}), json());
    ASSERT_EQ(f.call("set_enabled", {{"rid", csv}, {"enabled", true}}), json());
    ASSERT_EQ(
        f.call("append", {{"rid", exports}, {"items", {f.make("normal", {{"text", "PDF"}})}}}),
        json());
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")),
              "{Orders{New order,Archived[x],Export{CSV,PDF}}}");
    // Checked apart from the outline, which leaves accelerators out.
    EXPECT_EQ(f.platform().menu_bars.at("main").children[0].children[0].accelerator,
              (Accelerator{.control = true, .key = "N"}));

    EXPECT_EQ(f.call("text", {{"rid", create}}), json("New order"));
    EXPECT_EQ(f.call("is_checked", {{"rid", archived}}), json(true));
    EXPECT_EQ(f.call("is_enabled", {{"rid", csv}}), json(true));
    auto items = f.call("items", {{"rid", orders}});
    ASSERT_TRUE(items) << items.error().message;
    ASSERT_EQ(items->size(), 3u);
    // Archived was inserted in the middle, so Export now has index 2. The reply names it by the
    // resource id the page already has for it.
    EXPECT_EQ((*items)[2], (json{{"rid", exports}, {"id", "export"}, {"kind", "submenu"}}));
    // An item the page already holds keeps its resource id.
    EXPECT_EQ(f.call("get", {{"rid", bar}, {"id", "csv"}}),
              (json{{"rid", csv}, {"id", "csv"}, {"kind", "normal"}}));
    // An id that is not found gives a null result and no error.
    EXPECT_EQ(f.call("get", {{"rid", bar}, {"id", "nothing"}}), json());

    // Position 0 is the renamed first item. Its resource still holds it after the removal, so the
    // same id can be passed to prepend right away.
    auto taken = f.call("remove_at", {{"rid", orders}, {"position", 0}});
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_EQ(taken->at("rid"), create);
    EXPECT_EQ(f.call("prepend", {{"rid", exports}, {"items", {create}}}), json());
    EXPECT_EQ(f.call("remove", {{"rid", orders}, {"item", archived}}), json());
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")), "{Orders{Export{New order,CSV,PDF}}}");
}

TEST(MenuOperations, ActivatedItemsSendTheMenuEventOrDoTheirAction) {
    Fixture f;
    ASSERT_TRUE(f.bridge);
    std::optional<CommandReply> listening;
    // The page has to listen before anything is pressed. The handler number 41 comes back in the
    // scripts checked below, which shows that the event reached this listener.
    f.bridge->dispatch({{"plugin:event|listen", json{{"event", "weft:menu"}, {"handler", 41}}, {}},
                        {true, "weft://localhost", "main", "main"}},
                       [&](CommandReply reply) { listening = std::move(reply); });
    ASSERT_TRUE(listening && *listening);
    json archived = f.make("check", {{"id", "archived"}, {"text", "Archived"}});
    json plain = f.make("normal", {{"id", "plain"}, {"text", "Plain"}});
    json copy = f.make("predefined", {{"item", "copy"}});
    json close = f.make("predefined", {{"item", "close_window"}});
    json about = f.make("predefined", {{"item", "about"}});
    json off = f.make("normal", {{"id", "off"}, {"text", "Off"}, {"enabled", false}});
    // The order matters: the presses below go by position, from 0 for Archived to 5 for the
    // disabled item.
    json bar = f.make("menu", {{"items", {archived, plain, copy, close, about, off}}});
    ASSERT_EQ(f.call("set_as_window_menu", {{"rid", bar}}), json());
    EXPECT_EQ(f.call("text", {{"rid", copy}}), json("复制"));

    // Plays the platform's part: it reports the key found in the shown bar together with the
    // window in which the item was chosen.
    auto press = [&](std::size_t index) {
        f.bridge->menu_activated(f.shown_key("main", {index}), "main");
    };
    press(0);
    press(1);
    press(5); // disabled: nothing
    // Three presses give two scripts, because the disabled item is ignored even if the platform
    // reports it.
    ASSERT_EQ(f.platform().scripts.size(), 2u);
    // An event reaches the page as a script run in its window, so the handler, event name and
    // payload are looked for in the script's text.
    EXPECT_NE(f.platform().scripts[0].second.find("deliver(41,"), std::string::npos);
    EXPECT_NE(f.platform().scripts[0].second.find(R"("event":"weft:menu")"), std::string::npos);
    EXPECT_NE(f.platform().scripts[0].second.find(R"("payload":{"id":"archived"})"),
              std::string::npos);
    EXPECT_NE(f.platform().scripts[1].second.find(R"("payload":{"id":"plain"})"),
              std::string::npos);
    // The check item flipped, in the model and in what is shown.
    EXPECT_EQ(f.call("is_checked", {{"rid", archived}}), json(true));
    EXPECT_TRUE(f.platform().menu_bars.at("main").children[0].checked);

    press(2);
    press(3);
    press(4);
    EXPECT_EQ(f.platform().scripts.size(), 2u); // predefined items send no event
    // Copy becomes an edit command for the window the item was chosen in, and close_window
    // likewise becomes a window command. Here they are just recorded, so "main" stays open for the
    // rest of the test.
    EXPECT_EQ(f.platform().edits,
              (std::vector<std::pair<std::string, EditCommand>>{{"main", EditCommand::copy}}));
    EXPECT_EQ(f.platform().window_commands,
              (std::vector<std::pair<std::string, WindowCommand>>{{"main", WindowCommand::close}}));
    // The "about" item opens a dialog built from the identity in the fixture: name and version
    // make up the message, "Tevlora 0.1.3".
    ASSERT_EQ(f.record->dialogs.size(), 1u);
    EXPECT_EQ(f.record->dialogs[0].title, "关于 Tevlora");
    EXPECT_EQ(f.record->dialogs[0].message, "Tevlora 0.1.3");

    // An item the page has let go of, in no menu, is gone: its key means nothing any more.
    std::uint64_t gone = f.shown_key("main", {1});
    ASSERT_EQ(f.call("remove", {{"rid", bar}, {"item", plain}}), json());
    // Leaving the menu drops one of two holds. The page's resource is the other one, and it must
    // still be there, or closing it below would fail.
    EXPECT_TRUE(f.bridge->state().resources.contains(plain.get<std::uint32_t>()));
    std::optional<CommandReply> closed;
    f.bridge->dispatch({{"plugin:resources|close", json{{"rid", plain}}, {}},
                        {true, "weft://localhost", "main", "main"}},
                       [&](CommandReply reply) { closed = std::move(reply); });
    ASSERT_TRUE(closed && *closed);
    // The key was read while the item was still shown. Both holds are gone now, so the activation
    // finds no node and the number of scripts stays at two.
    f.bridge->menu_activated(gone, "main");
    EXPECT_EQ(f.platform().scripts.size(), 2u);
}

TEST(MenuOperations, TheApplicationMenuShowsInWindowsWithoutTheirOwn) {
    Fixture f;
    json app = f.make("menu", {{"items", {f.make("submenu", {{"text", "App"}})}}});
    json own = f.make("menu", {{"items", {f.make("submenu", {{"text", "Own"}})}}});
    // The window's own menu is set before the application menu, so this also shows that setting
    // the application menu does not replace a menu a window already has.
    ASSERT_EQ(f.call("set_as_window_menu", {{"rid", own}}), json());
    ASSERT_EQ(f.call("set_as_app_menu", {{"rid", app}}), json());
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")), "{Own}");
    EXPECT_EQ(outline(f.platform().menu_bars.at("other")), "{App}");
    // A window opened later shows it too; taking the own menu away shows it in its place.
    ASSERT_TRUE(f.backend->create_window(window("third")));
    f.bridge->window_opened("third");
    EXPECT_EQ(outline(f.platform().menu_bars.at("third")), "{App}");
    // A null id takes the menu away. "main" has no menu of its own after this and falls back to
    // the application menu, not to an empty bar.
    ASSERT_EQ(f.call("set_as_window_menu", {{"rid", nullptr}}), json());
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")), "{App}");
    // No window has its own menu any more, so the bars disappear everywhere, including in the
    // window opened later.
    ASSERT_EQ(f.call("set_as_app_menu", {{"rid", nullptr}}), json());
    EXPECT_TRUE(f.platform().menu_bars.empty());
}

TEST(MenuOperations, AWindowThatGoesTakesWhatItsPagesHeld) {
    Fixture f;
    // Four bytes for each pixel: 3600 × 3600 × 4 is 51,840,000 bytes, a large picture that must
    // not stay behind when the window goes.
    f.platform().images["/big.png"] = Icon{3600, 3600, std::vector<std::uint8_t>(3600 * 3600 * 4)};
    std::optional<CommandReply> image;
    f.bridge->dispatch({{"plugin:image|from_path", json{{"path", "/big.png"}}, {}},
                        {true, "weft://localhost", "main", "main"}},
                       [&](CommandReply reply) { image = std::move(reply); });
    ASSERT_TRUE(image && *image) << error_of(image.value_or(fail(ErrorKind::system, "none")));
    // Two steps lead to the value: the optional holds the reply and the reply holds the JSON,
    // which is the image's resource id.
    json logo = f.make("icon", {{"text", "Logo"}, {"icon", **image}});
    json app =
        f.make("menu", {{"items", {f.make("submenu", {{"text", "App"}, {"items", {logo}}})}}});
    ASSERT_EQ(f.call("set_as_app_menu", {{"rid", app}}), json());
    // The application menu set by "main" is shown in "other" as well, with its picture. That makes
    // "other" the place to see the menu vanish when "main" closes.
    EXPECT_EQ(f.platform().menu_bars.at("other").children[0].children[0].icon->width, 3600u);
    // 10,000 items in one menu, held by the page.
    json many = json::array();
    // These items have two holds, the page's resource and the submenu they go into. Closing the
    // window has to drop both, or nodes would remain.
    for (int i = 0; i < 10'000; ++i)
        many.push_back(f.make("normal", {{"text", "item " + std::to_string(i)}}));
    json big = f.make("submenu", {{"text", "Many"}, {"items", many}});
    ASSERT_EQ(f.call("append", {{"rid", app}, {"items", {big}}}), json());
    EXPECT_EQ(f.platform().menu_bars.at("other").children[1].children.size(), 10'000u);
    json held_by_other = f.make("normal", {{"text", "Other's"}}, "other");
    // The exact number is 10,005: the items, the logo, the submenus App and Many, the application
    // menu and the one item of "other".
    EXPECT_GT(f.held().menus.size(), 10'000u);

    // The window goes from the platform first and the bridge hears of it afterwards, so the
    // clean-up runs when the window no longer exists.
    f.backend->close("main");
    f.bridge->window_closed("main");
    // The application menu that "main" set is gone from the other window, and only what the
    // other window's page holds is left.
    EXPECT_FALSE(f.platform().menu_bars.contains("other"));
    EXPECT_EQ(f.held().menus.size(), 1u);
    EXPECT_EQ(f.held().resources.size(), 1u);
    // A count of one could also be the wrong one left over, so the surviving id is compared with
    // the one given to "other".
    EXPECT_EQ(f.held().resources.begin()->first, held_by_other.get<std::uint32_t>());
    f.backend->close("other");
    f.bridge->window_closed("other");
    // Nodes, resources and menu resources are kept in separate tables. An entry left behind in one
    // of them would not show in the other two, so all three are checked.
    EXPECT_EQ(f.held().menus.size(), 0u);
    EXPECT_TRUE(f.held().resources.empty());
    EXPECT_TRUE(f.held().menu_resources.empty());
}

TEST(MenuOperations, HostileAndMistakenArgumentsGetClearErrors) {
    Fixture f;
    // The table below depends on this layout: `sub` is the one item in `bar`, `inner` is inside
    // `sub`, and `item` is loose.
    json item = f.make("normal", {{"id", "item"}, {"text", "Item"}});
    json sub = f.make("submenu", {{"id", "sub"}, {"text", "Sub"}});
    json inner = f.make("submenu", {{"id", "inner"}, {"text", "Inner"}});
    json bar = f.make("menu", {{"id", "bar"}, {"items", {sub}}});
    ASSERT_EQ(f.call("append", {{"rid", sub}, {"items", {inner}}}), json());
    // Held by a page in "other". When "main" names this id it gets the same answer as for an id
    // that was never given out, so the error does not tell that the resource exists.
    json other_window = f.make("normal", {{"text", "Theirs"}}, "other");
    std::optional<CommandReply> image;
    f.platform().images["/i.png"] = Icon{1, 1, {1, 2, 3, 4}};
    f.bridge->dispatch({{"plugin:image|from_path", json{{"path", "/i.png"}}, {}},
                        {true, "weft://localhost", "main", "main"}},
                       [&](CommandReply reply) { image = std::move(reply); });
    // A resource id that is valid but stands for an image. It serves to show that menu operations
    // check what kind of resource they were given.
    json picture = **image;
    const std::string rid = bar.dump();

    struct Case {
        std::string operation;
        json args;
        std::string error;
    };
    // The rows run in order against one fixture, so they depend on every call being refused
    // without changing anything. The later position errors, for example, still count one item in
    // `bar`. Some rows fail on the form of the arguments, others on the resource id, and others in
    // the menu model, whose message reaches the page unchanged.
    const Case cases[] = {
        {"new", json::object(), "command plugin:menu|new missing required key kind"},
        {"new",
         {{"kind", "Menu"}},
         "unknown menu item kind \"Menu\": expected menu, submenu, normal, check, icon or "
         "predefined"},
        {"new",
         {{"kind", "normal"}, {"options", 3}},
         "invalid args `options` for command `plugin:menu|new`: invalid type: integer `3`, "
         "expected a map"},
        {"new",
         {{"kind", "normal"}, {"options", {{"text", 5}}}},
         "invalid args `options.text` for command `plugin:menu|new`: invalid type: integer "
         "`5`, expected a string"},
        {"new",
         {{"kind", "normal"}, {"options", {{"accelerator", "Ctrl+Hyper"}}}},
         "invalid accelerator \"Ctrl+Hyper\": unknown key \"Hyper\""},
        {"new",
         {{"kind", "predefined"}},
         "a predefined item needs options.item: separator, copy, cut, paste, select_all, undo, "
         "redo, minimize, maximize, close_window, quit or about"},
        {"new",
         {{"kind", "predefined"}, {"options", {{"item", "print"}}}},
         "unknown predefined item \"print\""},
        {"new",
         {{"kind", "normal"}, {"options", {{"items", {item}}}}},
         "only a menu or submenu takes options.items"},
        {"new",
         {{"kind", "icon"}, {"options", {{"icon", bar}}}},
         "resource id " + rid + " is not an image"},
        {"new",
         {{"kind", "menu"}, {"options", {{"items", {item, item}}}}},
         "the item \"item\" is named twice"},
        {"text", {{"rid", 4242}}, "resource id 4242 is invalid"},
        {"text", {{"rid", other_window}}, "resource id " + other_window.dump() + " is invalid"},
        {"text",
         {{"rid", picture}},
         "resource id " + picture.dump() + " is not a menu or menu item"},
        {"text",
         {{"rid", -1}},
         "invalid args `rid` for command `plugin:menu|text`: invalid type: integer `-1`, "
         "expected u32"},
        {"text", {{"rid", bar}}, "a menu has no text: give it to a submenu"},
        {"is_checked", {{"rid", item}}, "the item \"item\" is not a check item"},
        {"set_checked",
         {{"rid", item}, {"checked", true}},
         "the item \"item\" is not a check item"},
        {"set_icon", {{"rid", item}, {"icon", picture}}, "the item \"item\" is not an icon item"},
        {"set_text",
         {{"rid", item}, {"text", std::string(5000, 'x')}},
         "a menu item's text is longer than 4096 bytes"},
        {"append",
         {{"rid", item}, {"items", json::array()}},
         "the item \"item\" is not a menu or submenu"},
        {"append",
         {{"rid", bar}, {"items", {bar}}},
         "the menu \"bar\" cannot be an item: use a "
         "submenu"},
        {"append",
         {{"rid", inner}, {"items", {inner}}},
         "the submenu \"inner\" cannot be put inside itself"},
        {"append",
         {{"rid", bar}, {"items", {inner}}},
         "the item \"inner\" is already in a menu: remove it from there first"},
        {"append",
         {{"rid", bar}, {"items", {"x"}}},
         "invalid args `items` for command `plugin:menu|append`: invalid type: string \"x\", "
         "expected u32"},
        {"insert",
         {{"rid", bar}, {"items", {item}}, {"position", 5}},
         "position 5 is out of range: the menu holds 1 items"},
        {"remove_at",
         {{"rid", bar}, {"position", 1}},
         "position 1 is out of range: the menu holds 1 items"},
        {"remove", {{"rid", bar}, {"item", item}}, "the item \"item\" is not in the menu \"bar\""},
        {"popup",
         {{"rid", bar}, {"at", {{"x", "left"}}}},
         "invalid args `at` for command `plugin:menu|popup`: invalid type: map, expected {x, y} "
         "with numbers"},
        {"popup", {{"rid", item}}, "the item \"item\" is not a menu or submenu"},
        {"set_as_window_menu", {{"rid", sub}}, "the item \"sub\" is not a menu"},
        {"set_as_window_menu",
         {{"rid", bar}, {"label", "other"}},
         "a page sets the menu of its own window only"},
        {"set_as_help_menu_for_macos",
         {{"rid", sub}},
         "the application's help menu exists on macOS only: this platform has none"},
        {"set_as_windows_menu_for_macos",
         {{"rid", sub}},
         "the application's Window menu exists on macOS only: this platform has none"},
        {"set_as_windows_menu_for_macos", {{"rid", bar}}, "the Window menu must be a submenu"},
    };
    // Some of the failing "new" calls have a valid kind and are refused because of their items,
    // such as the menu that names one item twice. Counting the nodes before and after shows that
    // no half-made menu stays.
    const std::size_t nodes = f.held().menus.size();
    for (const auto& c : cases)
        EXPECT_EQ(error_of(f.call(c.operation, c.args)), c.error) << c.operation << " " << c.args;
    EXPECT_EQ(f.held().menus.size(), nodes); // no failed call left a node behind

    // A cycle: the submenu that holds `inner` offered to `inner`, once loose.
    ASSERT_EQ(f.call("remove", {{"rid", bar}, {"item", sub}}), json());
    // `inner` is still inside `sub`, so accepting this would make each of them contain the other.
    EXPECT_EQ(error_of(f.call("append", {{"rid", inner}, {"items", {sub}}})),
              "the submenu \"sub\" encloses the menu it would go into");
    // Releasing twice.
    std::optional<CommandReply> first, second;
    // Closes the same resource on each call and stores the reply in the given variable. The first
    // call succeeds with a null result, and the second finds the id no longer valid.
    auto close = [&](std::optional<CommandReply>& out) {
        f.bridge->dispatch({{"plugin:resources|close", json{{"rid", item}}, {}},
                            {true, "weft://localhost", "main", "main"}},
                           [&](CommandReply reply) { out = std::move(reply); });
    };
    close(first);
    close(second);
    // The optional itself is compared, so a reply that never came would count as a difference too.
    EXPECT_EQ(first, CommandReply(json()));
    EXPECT_EQ(error_of(*second), "resource id " + item.dump() + " is invalid");
    // The popup goes to the platform with its position.
    EXPECT_EQ(f.call("popup", {{"rid", bar}, {"at", {{"x", 10}, {"y", 20.5}}}}), json());
    // Exactly one popup: the refused popup calls in the table above did not reach the platform.
    ASSERT_EQ(f.platform().popups.size(), 1u);
    EXPECT_EQ(f.platform().last_popup_at->y, 20.5);
}

TEST(MenuOperations, TheDefaultMenuHoldsThePredefinedItems) {
    Fixture f;
    // This call makes the menu and returns its resource id but shows nothing. The page still has
    // to set it as a window menu.
    auto menu = f.call("create_default");
    ASSERT_TRUE(menu) << menu.error().message;
    EXPECT_EQ(menu->at("kind"), "menu");
    ASSERT_EQ(f.call("set_as_window_menu", {{"rid", menu->at("rid")}}), json());
    // The empty places between commas are separators, which have no text. The items for quitting
    // and for "about" carry the application's name from the fixture's identity.
    EXPECT_EQ(outline(f.platform().menu_bars.at("main")),
              "{文件{关闭窗口,,退出 Tevlora},编辑{撤销,重做,,剪切,复制,粘贴,,全选},"
              "窗口{最小化,最大化},帮助{关于 Tevlora}}");
}

// The whole road through the application: a page's calls over the transport, the application
// menu in a window opened later, and "quit" ending the loop.
TEST(MenuOperations, QuitEndsTheApplicationFromItsMenu) {
    testing::FakeBackendHarness harness;
    AppDefinition definition;
    definition.identity.name = "Tevlora";
    definition.permissions = local_pages_in({"main"});
    definition.windows = {window("main")};
    // The window has to exist when setup runs, because the calls there are made as a page in
    // "main".
    definition.windows[0].create_at_start = true;
    std::optional<std::uint64_t> quit_key;
    auto code =
        harness.builder()
            .setup([&](App& app) -> Result<void> {
                FakeBackend& backend = *harness.backend;
                // The lambda returns a Result, so ASSERT macros, which return nothing, cannot be
                // used in it. Failed expectations are recorded and the function goes on.
                auto quit =
                    backend.invoke("main", "plugin:menu|new",
                                   {{"kind", "predefined"}, {"options", {{"item", "quit"}}}});
                EXPECT_TRUE(quit) << quit.error().message;
                auto menu =
                    backend.invoke("main", "plugin:menu|new",
                                   {{"kind", "menu"}, {"options", {{"items", {quit->at("rid")}}}}});
                EXPECT_TRUE(menu) << menu.error().message;
                EXPECT_EQ(backend.invoke("main", "plugin:menu|set_as_app_menu",
                                         {{"rid", menu->at("rid")}}),
                          CommandReply(json()));
                // The same window and operation, but a page from another origin. The permissions
                // name local pages only, so the call is refused before the menu service handles
                // it.
                EXPECT_EQ(error_of(backend.invoke("main", "plugin:menu|new", {{"kind", "menu"}},
                                                  "http://127.0.0.1:47480")),
                          "Command plugin:menu|new not allowed by ACL");
                // Opened after the application menu was set, so its bar has to come from the menu
                // already in place and not from the call that set it.
                EXPECT_EQ(testing::outcome_of(app.handle().create_window(window("later"))),
                          Result<void>());
                const auto& bars = backend.platform().menu_bars;
                EXPECT_TRUE(bars.contains("later"));
                // `at` would throw for a missing window. Leaving early keeps the failure recorded
                // above as the one that is reported.
                if (!bars.contains("later")) return {};
                quit_key = bars.at("later").children.at(0).key;
                // Chosen in "later", a window that did not set the menu. Quit ends the whole
                // application, so run_until_exit returns, with code 0.
                backend.activate_menu_item(*quit_key, "later");
                return {};
            })
            .run_until_exit(definition);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // Set just before the item is activated, so a value here shows that setup got that far and
    // that the loop did not end for another reason before it.
    EXPECT_TRUE(quit_key);
    // In order of creation: the window from the definition first, then the one opened during
    // setup.
    EXPECT_EQ(harness.record->created, (std::vector<std::string>{"main", "later"}));
}

} // namespace
} // namespace weft
