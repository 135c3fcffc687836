// The menu model: the tree, its checks, the lifetime of its nodes, the changes it reports, and
// accelerator texts.
#include "core/menus/menu_model.hpp"

#include <gtest/gtest.h>

namespace weft::menus {
namespace {

// Keeps a copy of one tree up to date from the reported changes alone, as a platform's widgets
// are kept.
class MirrorObserver final : public MenuObserver {
  public:
    // The test seeds this from the model while the bar is still empty. A report about a node
    // outside this tree matches no key in it and so changes nothing here.
    MenuEntry shown;
    int reports = 0;

    // The entry has to bring its whole subtree along. A submenu filled while it was loose is
    // unknown to this copy, so its items can arrive only inside the entry reported when the
    // submenu itself is inserted.
    void inserted(NodeKey parent, std::size_t position, const MenuEntry& entry) override {
        ++reports;
        each(shown, parent, [&](MenuEntry& node) {
            // A position equal to the size is allowed and means the end. A failed assertion
            // returns from this lambda alone, which skips the insert that would go past the end.
            ASSERT_LE(position, node.children.size());
            node.children.insert(node.children.begin() + std::ptrdiff_t(position), entry);
        });
    }
    void removed(NodeKey parent, std::size_t position) override {
        ++reports;
        each(shown, parent, [&](MenuEntry& node) {
            // Strictly less here, unlike in inserted: erasing needs an existing child, so the end
            // position is not valid.
            ASSERT_LT(position, node.children.size());
            node.children.erase(node.children.begin() + std::ptrdiff_t(position));
        });
    }
    // A change report covers the node's own fields and comes with an empty child list, which the
    // first check demands. Where the items sit is reported by inserted and removed alone.
    void changed(const MenuEntry& entry) override {
        ++reports;
        EXPECT_TRUE(entry.children.empty());
        each(shown, entry.key, [&](MenuEntry& node) {
            // The children are set aside first because the assignment overwrites the whole node,
            // and the entry's child list is empty. Without this, changing a submenu's text would
            // empty it in the copy.
            auto children = std::move(node.children);
            node = entry;
            node.children = std::move(children);
        });
    }

  private:
    // Walks the tree depth first. The function is applied before the loop over the children
    // starts, so it may insert into or erase from that same vector without invalidating the loop's
    // iterators.
    template <class F> static void each(MenuEntry& node, NodeKey key, F apply) {
        if (node.key == key) apply(node);
        for (auto& child : node.children)
            each(child, key, apply);
    }
};

// What a test compares: the tree's ids with their text and state, in order.
std::string outline(const MenuEntry& entry) {
    // Written as kind, colon, text, then the marks and the children in braces: a disabled CSV item
    // in an Export submenu gives "submenu:Export{normal:CSV(off)}". Accelerators, icons and keys
    // are left out, so a test that cares about those must compare them itself.
    std::string out = std::string(kind_name(entry.kind)) + ":" + entry.text;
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

// The caller holds the new node from here on: it lives outside any menu until release is called
// for it, which is why the tests can remove an item and insert it again.
NodeKey make(MenuModel& model, MenuItemKind kind, std::string text = "",
             std::optional<std::string> id = std::nullopt) {
    NewNode fields{.kind = kind, .id = std::move(id)};
    // A menu is refused if it is given a text, so for that kind the argument is dropped and the
    // field stays unset.
    if (kind != MenuItemKind::menu) fields.text = std::move(text);
    auto key = model.create(std::move(fields));
    EXPECT_TRUE(key) << key.error().message;
    // ASSERT macros cannot be used in a function that returns a value, so a failed create is
    // recorded above and the test goes on with key 0.
    return key.value_or(0);
}

// Insert takes a list of keys. The temporary returned here lives until the end of the full
// expression, so it outlasts the insert call it is passed to.
std::vector<NodeKey> one(NodeKey key) {
    return {key};
}

TEST(MenuModel, ReportedChangesKeepAShownCopyEqualToTheModel) {
    MirrorObserver mirror;
    // The observer is declared before the model, so it is destroyed after it, and the address the
    // model was given stays valid for the model's whole life.
    MenuModel model(&mirror);
    NodeKey bar = make(model, MenuItemKind::menu);
    mirror.shown = model.entry(bar);

    NodeKey orders = make(model, MenuItemKind::submenu, "Orders");
    NodeKey create = make(model, MenuItemKind::normal, "New");
    NodeKey archived = make(model, MenuItemKind::check, "Archived");
    NodeKey exports = make(model, MenuItemKind::submenu, "Export");
    NodeKey csv = make(model, MenuItemKind::normal, "CSV");
    // The CSV item goes in while Export is still loose. The mirror cannot know it at this point
    // and has to receive it with Export, two inserts later.
    ASSERT_TRUE(model.insert(exports, 0, one(csv)));
    ASSERT_TRUE(model.insert(bar, 0, one(orders)));
    std::vector<NodeKey> items{create, exports};
    ASSERT_TRUE(model.insert(orders, 0, items));
    // Position 1 lies between the two items just inserted, so the order becomes New, Archived,
    // Export.
    ASSERT_TRUE(model.insert(orders, 1, one(archived)));
    EXPECT_EQ(outline(model.entry(bar)),
              "menu:{submenu:Orders{normal:New,check:Archived[ ],submenu:Export{normal:CSV}}}");

    ASSERT_TRUE(model.set_text(create, "New order"));
    ASSERT_TRUE(model.set_checked(archived, true));
    ASSERT_TRUE(model.set_enabled(csv, false));
    ASSERT_TRUE(model.set_accelerator(create, parse_accelerator("Ctrl+N").value()));
    // The item leaves the menu but not the model, because the hold from its creation remains. That
    // is what lets the same key be inserted again below, with its new text and accelerator.
    auto removed = model.remove_at(orders, 0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, create);
    // Archived and Export are left at this point, so position 2 is the end of the list. Once
    // Archived is removed as well, Export comes first and the item second.
    ASSERT_TRUE(model.insert(orders, 2, one(create)));
    ASSERT_TRUE(model.remove(orders, archived));
    EXPECT_EQ(outline(model.entry(bar)),
              "menu:{submenu:Orders{submenu:Export{normal:CSV(off)},normal:New order}}");
    EXPECT_EQ(outline(mirror.shown), outline(model.entry(bar)));
    // The outline does not show accelerators, so this one is compared directly. The item was taken
    // out and put back after the accelerator was set, so the insert report has to carry it too.
    EXPECT_EQ(mirror.shown.children[0].children[1].accelerator,
              (Accelerator{.control = true, .key = "N"}));
    EXPECT_GT(mirror.reports, 0);
}

TEST(MenuModel, RefusesInsertsThatWouldBreakTheTreeAndChangesNothing) {
    MenuModel model;
    NodeKey bar = make(model, MenuItemKind::menu, "", "bar");
    NodeKey other = make(model, MenuItemKind::menu, "", "other");
    NodeKey outer = make(model, MenuItemKind::submenu, "Outer", "outer");
    NodeKey inner = make(model, MenuItemKind::submenu, "Inner", "inner");
    NodeKey item = make(model, MenuItemKind::normal, "Item", "item");
    NodeKey loose = make(model, MenuItemKind::normal, "Loose", "loose");
    ASSERT_TRUE(model.insert(bar, 0, one(outer)));
    ASSERT_TRUE(model.insert(outer, 0, one(inner)));
    ASSERT_TRUE(model.insert(inner, 0, one(item)));
    // A chain of 30 submenus: too deep under `inner` (level 3), not under a loose submenu.
    NodeKey deep = make(model, MenuItemKind::submenu, "deep", "deep");
    NodeKey at = deep;
    // The chain is the first submenu plus one for each level from 2 to 30, which makes 30 with a
    // limit of 32. Below `inner` at level 3 its last submenu would be at level 33, one too many.
    for (std::size_t level = 2; level <= max_depth - 2; ++level) {
        NodeKey next = make(model, MenuItemKind::submenu, "deep");
        ASSERT_TRUE(model.insert(at, 0, one(next)));
        // From here the parent's hold alone keeps this submenu alive. Releasing it before the
        // insert would have ended it.
        model.release(next);
        at = next;
    }
    const std::string before = outline(model.entry(bar));

    struct Case {
        NodeKey parent;
        std::size_t position;
        std::vector<NodeKey> items;
        std::string error;
    };
    // Bar holds one item, so position 1 would still be accepted as the end and 2 is the first
    // refused. Several lists begin with `loose`, which could go in by itself, followed by an item
    // that cannot: the whole list must be checked before anything is moved.
    const Case cases[] = {
        {bar, 2, {loose}, "position 2 is out of range: the menu holds 1 items"},
        {inner, 0, {inner}, "the submenu \"inner\" cannot be put inside itself"},
        {item, 0, {loose}, "the item \"item\" is not a menu or submenu"},
        {inner, 0, {other}, "the menu \"other\" cannot be an item: use a submenu"},
        {inner,
         0,
         {loose, item},
         "the item \"item\" is already in a menu: remove it from there "
         "first"},
        {inner, 0, {loose, loose}, "the item \"loose\" is named twice"},
        {inner, 0, {loose, 999}, "there is no menu item 999"},
        {999, 0, {loose}, "there is no menu item 999"},
        {inner, 0, {deep}, "menus nest at most 32 levels deep"},
    };
    for (const auto& c : cases) {
        auto done = model.insert(c.parent, c.position, c.items);
        ASSERT_FALSE(done) << c.error;
        EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(outline(model.entry(bar)), before);
    // The outline covers just what hangs under the bar. This shows that `loose`, the valid first
    // item in several refused lists, was not attached halfway either.
    EXPECT_EQ(model.find(loose)->parent, std::nullopt);

    // A submenu that encloses the menu it would go into: made loose first, then offered to
    // its own grandchild.
    ASSERT_TRUE(model.remove(bar, outer));
    // `outer` is loose by now, so the refusal for an item already in a menu cannot apply. `inner`
    // still sits inside it, and accepting the insert would close a loop that recursive walks such
    // as outline would never leave.
    auto cycle = model.insert(inner, 0, one(outer));
    ASSERT_FALSE(cycle);
    EXPECT_EQ(cycle.error().message, "the submenu \"outer\" encloses the menu it would go into");
    // One level less deep fits.
    ASSERT_TRUE(model.insert(outer, 0, one(deep)));
}

TEST(MenuModel, RemovingAndReleasingLeavesNoNodeBehind) {
    MenuModel model;
    NodeKey bar = make(model, MenuItemKind::menu);
    NodeKey sub = make(model, MenuItemKind::submenu, "Sub");
    ASSERT_TRUE(model.insert(bar, 0, one(sub)));
    // 10,000 items, each held only by its menu.
    std::vector<NodeKey> items;
    for (int i = 0; i < 10'000; ++i)
        items.push_back(make(model, MenuItemKind::normal, "item " + std::to_string(i)));
    ASSERT_TRUE(model.insert(sub, 0, items));
    // This must come after the insert: a node that neither a menu nor its creator holds is ended,
    // so releasing first would leave nothing to insert.
    for (NodeKey item : items)
        model.release(item);
    // The 10,000 items plus the bar and the submenu.
    EXPECT_EQ(model.size(), 10'002u);
    EXPECT_EQ(model.find(sub)->children.size(), 10'000u);

    // Removing an item that nothing else holds ends it; removing it again is an error.
    NodeKey first = items.front();
    ASSERT_TRUE(model.remove(sub, first));
    EXPECT_EQ(model.find(first), nullptr);
    auto again = model.remove(sub, first);
    ASSERT_FALSE(again);
    // The items were made without an id, so messages name them by their key in decimal. For the
    // removed item the key is all that is left to print.
    EXPECT_EQ(again.error().message, "the item \"" + std::to_string(first) +
                                         "\" is not in the menu \"" + std::to_string(sub) + "\"");
    // One item is gone, so 9,999 remain and the last valid position is 9,998.
    auto past = model.remove_at(sub, 9'999);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message, "position 9999 is out of range: the menu holds 9999 items");

    // The submenu is still held by its own resource: releasing the menu keeps it and its items.
    model.release(bar);
    EXPECT_EQ(model.find(bar), nullptr);
    EXPECT_EQ(model.find(sub)->parent, std::nullopt);
    // Of the 10,002 nodes the first item and the bar are gone, which leaves the submenu and its
    // 9,999 items.
    EXPECT_EQ(model.size(), 10'000u);
    // This drops the last hold on the submenu, and its items go with it because nothing but the
    // submenu held them.
    model.release(sub);
    EXPECT_EQ(model.size(), 0u);
    model.release(sub); // a release of a node that is gone changes nothing
}

TEST(MenuModel, FindsItemsByIdDepthFirst) {
    MenuModel model;
    NodeKey bar = make(model, MenuItemKind::menu, "", "bar");
    NodeKey file = make(model, MenuItemKind::submenu, "File", "file");
    NodeKey save = make(model, MenuItemKind::normal, "Save", "save");
    NodeKey second = make(model, MenuItemKind::normal, "Save too", "save");
    ASSERT_TRUE(model.insert(file, 0, one(save)));
    ASSERT_TRUE(model.insert(bar, 0, one(file)));
    ASSERT_TRUE(model.insert(bar, 1, one(second)));
    // Two items share the id. The search goes down into File before it looks at the bar's second
    // child, so the nested item wins; a search level by level would have returned `second`.
    EXPECT_EQ(model.find_by_id(bar, "save"), save);
    // The node the search starts from counts as a match too.
    EXPECT_EQ(model.find_by_id(bar, "bar"), bar);
    EXPECT_EQ(model.find_by_id(file, "save"), save);
    EXPECT_EQ(model.find_by_id(bar, "nothing"), std::nullopt);
    // Without an id of its own a node is known by its key.
    NodeKey plain = make(model, MenuItemKind::normal, "Plain");
    EXPECT_EQ(model.find(plain)->id, std::to_string(plain));
}

TEST(MenuModel, EachKindTakesOnlyWhatItHas) {
    MenuModel model;
    NodeKey bar = make(model, MenuItemKind::menu, "", "bar");
    NodeKey item = make(model, MenuItemKind::normal, "Item", "item");
    // Created directly because the helper has no way to pass which predefined item is wanted.
    auto separator = model.create(
        {.kind = MenuItemKind::predefined, .predefined = PredefinedMenuItem::separator});
    ASSERT_TRUE(separator);
    auto icon = std::make_shared<const Icon>(Icon{1, 1, {0, 0, 0, 255}});
    struct Case {
        std::string what;
        Result<void> done;
        std::string error;
    };
    // The setters run while this array is being built, from top to bottom, and their results wait
    // in `done` for the loop below. The long text is 4,097 bytes, one more than the limit.
    const Case cases[] = {
        {"text of a menu", model.set_text(bar, "x"), "a menu has no text: give it to a submenu"},
        {"text of a separator", model.set_text(*separator, "x"), "a separator has no text"},
        {"long text", model.set_text(item, std::string(4097, 'x')),
         "a menu item's text is longer than 4096 bytes"},
        {"checked normal item", model.set_checked(item, true),
         "the item \"item\" is not a check item"},
        {"icon on a normal item", model.set_icon(item, icon),
         "the item \"item\" is not an icon item"},
        {"accelerator of a menu", model.set_accelerator(bar, Accelerator{.key = "A"}),
         "menus, submenus and separators take no accelerator"},
        {"enabling a menu", model.set_enabled(bar, false),
         "a menu is always enabled: its items are not"},
        {"unknown node", model.set_text(999, "x"), "there is no menu item 999"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.done) << c.what;
        EXPECT_EQ(c.done.error().message, c.error) << c.what;
    }
    struct Made {
        NewNode fields;
        std::string error;
    };
    // Unlike the table above, this one holds just the fields; create is called in the loop. It
    // shows that create refuses the same mismatches between kind and field as the setters do.
    const Made made[] = {
        {{.kind = MenuItemKind::menu, .text = "x"}, "a menu has no text: give it to a submenu"},
        {{.kind = MenuItemKind::normal, .checked = true}, "only a check item can be checked"},
        {{.kind = MenuItemKind::check, .icon = icon}, "only an icon item takes an icon"},
        {{.kind = MenuItemKind::submenu, .accelerator = Accelerator{.key = "A"}},
         "menus, submenus and separators take no accelerator"},
        {{.kind = MenuItemKind::normal, .id = std::string(5000, 'i')},
         "a menu item's id is longer than 4096 bytes"},
    };
    for (const auto& c : made) {
        auto key = model.create(c.fields);
        ASSERT_FALSE(key) << c.error;
        EXPECT_EQ(key.error().message, c.error);
    }
    auto icon_item = model.create({.kind = MenuItemKind::icon, .text = "Logo", .icon = icon});
    ASSERT_TRUE(icon_item);
    // Comparing shared pointers compares addresses, so the entry must hand out the very same
    // picture and not an equal copy.
    EXPECT_EQ(model.entry(*icon_item).icon, icon);
    // A null icon is a valid argument for an icon item and clears its picture.
    ASSERT_TRUE(model.set_icon(*icon_item, nullptr));
    EXPECT_EQ(model.entry(*icon_item).icon, nullptr);
}

TEST(MenuModel, ParsesAccelerators) {
    struct Case {
        std::string text;
        std::optional<Accelerator> parsed;
        std::string error = "";
    };
    // Modifier names and letters are read in any case, blanks around a part are dropped, and keys
    // come out under one name: "ArrowUp" becomes "Up" and "," becomes "Comma". The plus key has to
    // be spelled out because the sign separates the parts. F24 is accepted and F25 is not. "Ctrl+"
    // ends in an empty part, while "Ctrl+Shift" has no empty part but names no key.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+S", Accelerator{.control = true, .shift = true, .key = "S"}},
        {"ctrl+n", Accelerator{.control = true, .key = "N"}},
        {"Alt+F4", Accelerator{.alt = true, .key = "F4"}},
        {"Super + Delete", Accelerator{.super = true, .key = "Delete"}},
        {"Control+Plus", Accelerator{.control = true, .key = "Plus"}},
        {"Shift+ArrowUp", Accelerator{.shift = true, .key = "Up"}},
        {"F24", Accelerator{.key = "F24"}},
        {"Ctrl+,", Accelerator{.control = true, .key = "Comma"}},
        {"", std::nullopt, "invalid accelerator \"\": an empty part"},
        {"Ctrl+", std::nullopt, "invalid accelerator \"Ctrl+\": an empty part"},
        {"Ctrl+Shift", std::nullopt, "invalid accelerator \"Ctrl+Shift\": no key"},
        {"Ctrl+A+B", std::nullopt, "invalid accelerator \"Ctrl+A+B\": more than one key"},
        {"Hyper+A", std::nullopt, "invalid accelerator \"Hyper+A\": unknown key \"Hyper\""},
        {"F25", std::nullopt, "invalid accelerator \"F25\": unknown key \"F25\""},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        // A row without a parsed value is one that must fail, and its error text is then compared
        // in full.
        if (c.parsed) {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
            EXPECT_EQ(*parsed, *c.parsed) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().message, c.error);
        }
    }
}

TEST(MenuModel, NamesKindsAndPredefinedItems) {
    // Turning a kind into its name and back must give the same kind. The check after the loop
    // shows that the names are matched with their case.
    for (auto kind : {MenuItemKind::menu, MenuItemKind::submenu, MenuItemKind::normal,
                      MenuItemKind::check, MenuItemKind::icon, MenuItemKind::predefined})
        EXPECT_EQ(kind_from_name(kind_name(kind)), kind);
    EXPECT_EQ(kind_from_name("Menu"), std::nullopt);
    EXPECT_EQ(predefined_from_name("select_all"), PredefinedMenuItem::select_all);
    EXPECT_EQ(predefined_from_name("print"), std::nullopt);
    // The application's name goes into the text for "about" and is ignored for "copy".
    EXPECT_EQ(predefined_text(PredefinedMenuItem::about, "Tevlora"), "关于 Tevlora");
    EXPECT_EQ(predefined_text(PredefinedMenuItem::copy, "Tevlora"), "复制");
}

} // namespace
} // namespace weft::menus
