// Sequences of menu model operations, as hostile pages could send them: every byte picks an
// operation and the bytes after it its arguments. Never a crash; after every step each node is
// in its parent's items exactly once, no menu encloses itself or nests past the limit, and a
// copy kept up to date from the reported changes alone equals the model's tree. Releasing every
// hold at the end leaves no node behind.
#include "core/menus/menu_model.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace weft;
using namespace weft::menus;

// Changes to a node outside the root's tree match nothing here and are dropped, so the entry
// reported when a menu is attached must bring its whole subtree as it stands by then.
class Mirror final : public MenuObserver {
  public:
    MenuEntry shown;

    void inserted(NodeKey parent, std::size_t position, const MenuEntry& entry) override {
        each(shown, parent, [&](MenuEntry& node) {
            if (position > node.children.size()) std::abort();
            node.children.insert(node.children.begin() + std::ptrdiff_t(position), entry);
        });
    }
    void removed(NodeKey parent, std::size_t position) override {
        each(shown, parent, [&](MenuEntry& node) {
            if (position >= node.children.size()) std::abort();
            node.children.erase(node.children.begin() + std::ptrdiff_t(position));
        });
    }
    void changed(const MenuEntry& entry) override {
        each(shown, entry.key, [&](MenuEntry& node) {
            // The children are moved out before the assignment, which would otherwise replace them
            // with whatever the entry carries; a change report may alter only the node's own
            // fields.
            auto children = std::move(node.children);
            node = entry;
            node.children = std::move(children);
        });
    }

  private:
    // Applies the change before walking the children, so an insert or erase never touches a vector
    // that is being iterated. A key that is not in the tree is no error.
    template <class F> static void each(MenuEntry& node, NodeKey key, F apply) {
        if (node.key == key) apply(node);
        for (auto& child : node.children)
            each(child, key, apply);
    }
};

// Children are compared in order, so the same items in another sequence count as a difference.
bool same(const MenuEntry& a, const MenuEntry& b) {
    if (a.key != b.key || a.text != b.text || a.checked != b.checked || a.enabled != b.enabled ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same(a.children[i], b.children[i])) return false;
    return true;
}

// Reads zeros once the input has run out, so an operation cut short still runs. A last byte of 1,
// for example, inserts the root into itself: parent known[0], position 0, one item, known[0].
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

void check(const MenuModel& model, const std::vector<NodeKey>& known) {
    // Released nodes stay in the list and are skipped here; for live ones the links are checked in
    // both directions, child to parent and parent to child.
    for (NodeKey key : known) {
        const Node* node = model.find(key);
        if (!node) continue;
        for (NodeKey child : node->children) {
            const Node* item = model.find(child);
            if (!item || item->parent != key) std::abort();
        }
        if (node->parent) {
            const Node* parent = model.find(*node->parent);
            if (!parent || std::count(parent->children.begin(), parent->children.end(), key) != 1)
                std::abort();
        }
        // The node itself counts as level 1. The limit also ends the walk if the parents form a
        // loop.
        std::size_t depth = 1;
        for (const Node* above = node; above->parent; above = model.find(*above->parent))
            if (++depth > max_depth) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Mirror mirror;
    MenuModel model(&mirror);
    // Every step checks all nodes made so far again, so the work grows faster than the input; the
    // cap bounds it.
    Input in{data, std::min<std::size_t>(size, 4096)};
    NodeKey root = model.create({.kind = MenuItemKind::menu}).value();
    // The mirror needs the root's key before the first report, because changes are applied only to
    // nodes it can find.
    mirror.shown = model.entry(root);
    std::vector<NodeKey> known{root}; // every node made, live or not
    std::vector<NodeKey> held;        // the holds this run owns besides the root's
    // May return the key of a released node, which the model has to cope with. The root is in the
    // list from the start, so the modulus is never zero.
    auto pick = [&] { return known[in.next() % known.size()]; };

    while (in.size > 0) {
        switch (in.next() % 8) {
        case 0: {
            auto kind = MenuItemKind(in.next() % 6);
            NewNode fields{.kind = kind};
            if (kind != MenuItemKind::menu) fields.text = std::string(in.next() % 4, 'a');
            fields.checked = kind == MenuItemKind::check && in.next() % 2;
            if (auto key = model.create(std::move(fields))) {
                // Creating a node gives this run one hold on it, to be released in case 4 or after
                // the loop.
                known.push_back(*key);
                held.push_back(*key);
            }
            break;
        }
        case 1: {
            NodeKey parent = pick();
            std::size_t position = in.next() % 6;
            // One to three items, possibly repeated or equal to the parent, at a position that may
            // lie past the end. A refusal is fine; only the state afterwards is checked.
            std::vector<NodeKey> items(1 + in.next() % 3);
            for (auto& item : items)
                item = pick();
            (void)model.insert(parent, position, items);
            break;
        }
        case 2: {
            NodeKey parent = pick();
            (void)model.remove(parent, pick());
            break;
        }
        case 3:
            // Unlike remove, remove_at passes a hold to the caller, so the key is recorded again
            // and may be in the list more than once.
            if (auto item = model.remove_at(pick(), in.next() % 6)) held.push_back(*item);
            break;
        case 4:
            if (!held.empty()) {
                auto at = held.begin() + std::ptrdiff_t(in.next() % held.size());
                model.release(*at);
                held.erase(at);
            }
            break;
        case 5:
            (void)model.set_text(pick(), std::string(in.next() % 4, 'b'));
            break;
        case 6:
            (void)model.set_checked(pick(), in.next() % 2);
            (void)model.set_enabled(pick(), in.next() % 2);
            break;
        case 7:
            (void)model.find_by_id(pick(), std::to_string(in.next()));
            break;
        }
        check(model, known);
        // Compared even after a refused operation, which must leave no trace. The root's own hold
        // lasts until the loop ends, so its entry can be read at each step.
        if (!same(mirror.shown, model.entry(root))) std::abort();
    }
    // A key listed twice is released twice.
    for (NodeKey key : held)
        model.release(key);
    model.release(root);
    if (model.size() != 0) std::abort();
    return 0;
}
