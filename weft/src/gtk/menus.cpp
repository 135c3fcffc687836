/*
 * Builds GTK menu widgets from menu entries and keeps them in step with later changes. Bars,
 * pop-ups and standalone menus all go through fill(), which calls build_item() for each child;
 * build_item() calls fill() again for a submenu and ends with apply(), which also serves later
 * changes. One entry can be shown by several widgets, so two multimaps lead from an entry's key to
 * its shells and its items. What a single widget needs later, such as its key, label or shortcut,
 * is stored on the widget as named object data. The "destroy" signal takes a widget out of the
 * maps, so code that destroys widgets does no bookkeeping of its own.
 */
#include "menus.hpp"

#include "glib_handles.hpp"
#include "page_frame.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

namespace weft::gtk {

// Copied onto each shell, so that an item inserted later gets the same window label and
// accelerator group as its siblings.
struct MenuWidgets::Context {
    std::string window;
    GtkAccelGroup* accels = nullptr; // the window's, for menu bars only; owned by the window
};

namespace {

constexpr const char* key_data = "weft-menu-key";
constexpr const char* context_data = "weft-menu-context";
// This and the image entry hold plain pointers to children of the item, which live inside it and
// need no reference of their own.
constexpr const char* label_data = "weft-menu-label";
constexpr const char* image_data = "weft-menu-image";
constexpr const char* accel_data = "weft-menu-accel";
// Holds the signal handler's id, packed into a pointer.
constexpr const char* handler_data = "weft-menu-handler";
constexpr const char* bar_data = "weft-menu-bar";
// Used on two kinds of object: the window, where the group is found again for the next bar, and
// each item of a bar, where apply() reads it.
constexpr const char* window_accels_data = "weft-menu-accels";

// A key of 0 means no shortcut. The one last applied stays on the item, so that exactly that one
// can be removed later.
struct Shortcut {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

void set_key(GtkWidget* widget, std::uint64_t key) {
    attach<std::uint64_t>(widget, key_data, key);
}

std::optional<std::uint64_t> key_of(GtkWidget* widget) {
    auto* key = attached<std::uint64_t>(widget, key_data);
    return key ? std::optional(*key) : std::nullopt;
}

// The shell's context, as set by fill().
template <class Context> const Context* context_of(GtkWidget* shell) {
    // The type is a template parameter because MenuWidgets::Context is private: only members can
    // name it, and they pass it in.
    return attached<const Context>(shell, context_data);
}

// The core's key names, as GDK names the keys.
constexpr std::array<std::pair<const char*, const char*>, 15> gdk_key_names = {{
    {"Enter", "Return"},
    {"Space", "space"},
    {"Backspace", "BackSpace"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
}};

Shortcut shortcut_of(const Accelerator& accelerator) {
    std::string name = accelerator.key;
    if (name == "BracketLeft") name = "bracketleft";
    if (name == "BracketRight") name = "bracketright";
    // No GDK name in the table is also a core name, so a name is replaced at most once. Names that
    // are not listed, such as "F5", go to GDK as they are.
    for (auto [core, gdk] : gdk_key_names)
        if (name == core) name = gdk;
    Shortcut out;
    // Lower case, because GTK matches accelerators on the lower-case key and carries Shift in the
    // modifiers: "A" becomes the key value of "a". A name GDK does not know gives VoidSymbol,
    // which the next line turns into 0, no shortcut.
    out.key = gdk_keyval_to_lower(gdk_keyval_from_name(name.c_str()));
    if (out.key == GDK_KEY_VoidSymbol) out.key = 0;
    int modifiers = 0;
    if (accelerator.control) modifiers |= GDK_CONTROL_MASK;
    if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
    if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
    if (accelerator.super) modifiers |= GDK_SUPER_MASK;
    out.modifiers = GdkModifierType(modifiers);
    return out;
}

// The icon at menu size, its aspect kept; null when it holds no pixels. Scaling reads the
// caller's pixels in place, however large, and keeps only the small copy.
GObjectHandle<GdkPixbuf> menu_pixbuf(const Icon& icon) {
    // The width bound keeps the row length, width * 4, within an int. The size test keeps GDK
    // inside the buffer: a 32 by 32 icon must have exactly 4096 bytes.
    if (icon.width == 0 || icon.height == 0 || icon.width > INT_MAX / 4 || icon.height > INT_MAX ||
        icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return nullptr;
    int size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    // This pixbuf only borrows the icon's pixels and must not leave the function, which is why
    // both returns below give a new pixbuf.
    auto source = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 int(icon.width), int(icon.height),
                                                 int(icon.width * 4), nullptr, nullptr));
    if (!source) return nullptr;
    double scale = double(size) / std::max(icon.width, icon.height);
    // Small icons are copied at their own size, never enlarged.
    if (scale >= 1) return adopt(gdk_pixbuf_copy(source.get()));
    // At a menu size of 16, a 64 by 32 icon has scale 0.25 and becomes 16 by 8. A 64 by 2 icon
    // would get height 0, so each side is kept at 1 or more.
    int width = std::max(1, int(icon.width * scale)),
        height = std::max(1, int(icon.height * scale));
    return adopt(gdk_pixbuf_scale_simple(source.get(), width, height, GDK_INTERP_BILINEAR));
}

GtkWidget* page_window_child(GtkWidget* window) {
    WebKitWebView* view = web_view_of(window);
    return view ? GTK_WIDGET(view) : nullptr;
}

// A pop-up goes once it has closed and the item it closed for has been activated; the idle
// takes over the reference that build_menu gave popup().
void on_popup_closed(GtkMenuShell* menu, gpointer) {
    // Idle priority comes after the default priority at which on_activate queues its report.
    // Adopting adds no reference, so the menu's last one held here goes with the closure.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_work_once,
                    work_data([held = GObjectRef<GtkMenuShell>::adopt(menu)] {
                        gtk_widget_destroy(GTK_WIDGET(held.get()));
                    }),
                    free_work);
}

} // namespace

// Widgets can outlive this object. Their "destroy" and "activate" handlers carry `this` as data
// and would otherwise be called with a dangling pointer.
MenuWidgets::~MenuWidgets() {
    for (auto* map : {&shells_, &items_})
        for (auto& [key, widget] : *map)
            g_signal_handlers_disconnect_by_data(widget, this);
}

void MenuWidgets::track(std::unordered_multimap<std::uint64_t, GtkWidget*>& map, std::uint64_t key,
                        GtkWidget* widget) {
    // forget() reads the key back from the widget to find its map entry, so a tracked widget must
    // keep this key until it is destroyed.
    set_key(widget, key);
    map.emplace(key, widget);
    g_signal_connect(widget, "destroy", G_CALLBACK(forget), this);
}

void MenuWidgets::forget(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<MenuWidgets*>(data);
    auto key = key_of(widget);
    if (!key) return;
    // The handler is not told which map holds the widget, so it looks in both. Several widgets may
    // share the key, hence the comparison by pointer; the loop must stop after erase(), which
    // invalidates `at`.
    for (auto* map : {&self->shells_, &self->items_}) {
        auto [first, last] = map->equal_range(*key);
        for (auto at = first; at != last; ++at)
            if (at->second == widget) {
                map->erase(at);
                break;
            }
    }
}

// The queued report holds copies of the callback, the key and the window label. It therefore still
// works when the item, its menu or this object is gone by the time it runs.
void MenuWidgets::on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<MenuWidgets*>(data);
    auto key = key_of(GTK_WIDGET(item));
    const auto* context = context_of<Context>(gtk_widget_get_parent(GTK_WIDGET(item)));
    if (!key || !self->activated_) return;
    // Reported once GTK is done with the menu: the item's action may close its window.
    g_idle_add_full(
        G_PRIORITY_DEFAULT, run_work_once,
        work_data([activated = self->activated_, key = *key,
                   window = context ? context->window : std::string()] { activated(key, window); }),
        free_work);
}

// The shell gets its context and its place in shells_ here, at every level of nesting, which is
// what lets on_activate() and inserted() treat a submenu like a top-level menu.
void MenuWidgets::fill(GtkWidget* shell, const MenuEntry& menu, const Context& context) {
    attach<Context>(shell, context_data, context);
    track(shells_, menu.key, shell);
    for (const auto& child : menu.children)
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(child, context));
}

GtkWidget* MenuWidgets::build_item(const MenuEntry& entry, const Context& context) {
    bool separator =
        entry.kind == MenuItemKind::predefined && entry.predefined == PredefinedMenuItem::separator;
    GtkWidget* item = separator                           ? gtk_separator_menu_item_new()
                      : entry.kind == MenuItemKind::check ? gtk_check_menu_item_new()
                                                          : gtk_menu_item_new();
    if (!separator) {
        GtkWidget* label = gtk_accel_label_new("");
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        if (entry.kind == MenuItemKind::icon) {
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            GtkWidget* image = gtk_image_new();
            gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
            gtk_container_add(GTK_CONTAINER(item), box);
            g_object_set_data(G_OBJECT(item), image_data, image);
        } else {
            gtk_container_add(GTK_CONTAINER(item), label);
        }
        g_object_set_data(G_OBJECT(item), label_data, label);
    }
    // A submenu's key ends up in both maps: its item in items_, for changed(), and its menu in
    // shells_, for inserted() and removed(). Its item gets no activate handler, so only items
    // without a submenu are reported.
    if (entry.kind == MenuItemKind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        fill(submenu, entry, context);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (!separator) {
        gulong handler = g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
        g_object_set_data(G_OBJECT(item), handler_data, GSIZE_TO_POINTER(handler));
    }
    track(items_, entry.key, item);
    // The accelerators of a menu bar's items work in its window.
    if (context.accels) g_object_set_data(G_OBJECT(item), window_accels_data, context.accels);
    // Comes after the label, image, handler id and accelerator group are attached, since apply()
    // finds all of them through the item.
    apply(item, entry);
    gtk_widget_show_all(item);
    return item;
}

void MenuWidgets::apply(GtkWidget* item, const MenuEntry& entry) {
    gtk_widget_set_sensitive(item, entry.enabled);
    auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), label_data));
    // Separators have no label and need nothing beyond their sensitivity.
    if (!label) return;
    gtk_label_set_text(GTK_LABEL(label), entry.text.c_str());

    if (GTK_IS_CHECK_MENU_ITEM(item)) {
        // Setting the state activates the item; the model already knows.
        gulong handler = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), handler_data));
        if (handler) g_signal_handler_block(item, handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        if (handler) g_signal_handler_unblock(item, handler);
    }

    auto* accels =
        static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(item), window_accels_data));
    auto* old = attached<Shortcut>(item, accel_data);
    // The old shortcut has to go first, or it would keep working beside the new one. Changing
    // Ctrl+S to Ctrl+Shift+S removes "s" with Control, then adds "s" with Control and Shift. On a
    // new item `old` is null.
    if (old && accels && old->key)
        gtk_widget_remove_accelerator(item, accels, old->key, old->modifiers);
    Shortcut now = entry.accelerator ? shortcut_of(*entry.accelerator) : Shortcut{};
    // Set on the label directly, so a pop-up, which has no accelerator group, still shows the
    // shortcut although pressing it does nothing there.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), now.key, now.modifiers);
    if (accels && now.key)
        gtk_widget_add_accelerator(item, "activate", accels, now.key, now.modifiers,
                                   GTK_ACCEL_VISIBLE);
    attach<Shortcut>(item, accel_data, now);

    if (auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), image_data))) {
        // An entry without an icon and an icon that gives no pixbuf are treated alike: the image
        // is cleared, so no earlier picture stays behind.
        auto pixbuf = entry.icon ? menu_pixbuf(*entry.icon) : nullptr;
        if (pixbuf)
            gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf.get());
        else
            gtk_image_clear(GTK_IMAGE(image));
    }
}

GtkWidget* MenuWidgets::build_menu(const MenuEntry& menu, const std::string& window) {
    GtkWidget* shell = gtk_menu_new();
    // Turns the floating reference into a real one for the caller. Otherwise
    // gtk_menu_attach_to_widget() would take it in popup(), and on_popup_closed() would adopt a
    // reference it does not own.
    g_object_ref_sink(shell);
    fill(shell, menu, Context{window, nullptr});
    return shell;
}

void MenuWidgets::set_menu_bar(GtkWidget* window, const std::string& label,
                               const std::optional<MenuEntry>& menu) {
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), bar_data))) {
        // Cleared before the bar is destroyed, so the window never points to a dead widget.
        g_object_set_data(G_OBJECT(window), bar_data, nullptr);
        gtk_widget_destroy(old);
    }
    // The accelerator group stays on the window and is reused if a bar is set again.
    if (!menu) return;
    auto* accels =
        static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), window_accels_data));
    if (!accels) {
        auto made = adopt(gtk_accel_group_new());
        gtk_window_add_accel_group(GTK_WINDOW(window), made.get()); // the window keeps it
        accels = made.get();
        g_object_set_data(G_OBJECT(window), window_accels_data, accels);
    }
    GtkWidget* bar = gtk_menu_bar_new();
    fill(bar, *menu, Context{label, accels});
    add_bar(window, bar, true);
    gtk_widget_show_all(bar);
    g_object_set_data(G_OBJECT(window), bar_data, bar);
}

Result<void> MenuWidgets::popup(GtkWidget* window, const std::string& label, const MenuEntry& menu,
                                std::optional<LogicalPosition> at) {
    GtkWidget* page = page_window_child(window);
    GdkWindow* surface = page ? gtk_widget_get_window(page) : nullptr;
    // An unrealized page has no GdkWindow to place the menu on. Failing before build_menu() also
    // means there is no menu to clean up.
    if (!surface || !gtk_widget_get_mapped(window))
        return fail(ErrorKind::unavailable, "the window is not shown");
    GtkWidget* shell = build_menu(menu, label);
    gtk_menu_attach_to_widget(GTK_MENU(shell), page, nullptr);
    // Connected before the menu is shown, because this handler is what releases the reference from
    // build_menu().
    g_signal_connect(shell, "deactivate", G_CALLBACK(on_popup_closed), nullptr);
    if (at) {
        GtkAllocation box;
        gtk_widget_get_allocation(page, &box);
        // The rectangle is in the coordinates of the window the page draws on.
        int dx = gtk_widget_get_has_window(page) ? 0 : box.x;
        int dy = gtk_widget_get_has_window(page) ? 0 : box.y;
        GdkRectangle point{dx + int(at->x), dy + int(at->y), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(shell), surface, &point, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(shell), nullptr);
    }
    return {};
}

void MenuWidgets::inserted(std::uint64_t parent, std::size_t position, const MenuEntry& entry) {
    // Copied first, because building a submenu item adds to shells_, and a rehash would invalidate
    // the iterators.
    std::vector<GtkWidget*> shells;
    auto [first, last] = shells_.equal_range(parent);
    for (auto at = first; at != last; ++at)
        shells.push_back(at->second);
    for (GtkWidget* shell : shells) {
        const Context* context = context_of<Context>(shell);
        // A widget has only one parent, so every shell gets an item of its own, built with that
        // shell's context: the same entry in two windows' bars reports each window's own label.
        GtkWidget* item = build_item(entry, context ? *context : Context{});
        // The model's position serves as the child index because each entry, separators included,
        // makes exactly one child.
        gtk_menu_shell_insert(GTK_MENU_SHELL(shell), item, int(position));
    }
}

void MenuWidgets::removed(std::uint64_t parent, std::size_t position) {
    // Collected before anything is destroyed: destroying a submenu's item also destroys its menu,
    // and forget() then erases from shells_, the map being walked here.
    std::vector<GtkWidget*> doomed;
    auto [first, last] = shells_.equal_range(parent);
    for (auto at = first; at != last; ++at) {
        GListHandle children(gtk_container_get_children(GTK_CONTAINER(at->second)));
        // A position past the end gives null, and that shell is left as it is.
        if (auto* child = static_cast<GtkWidget*>(g_list_nth_data(children.get(), guint(position))))
            doomed.push_back(child);
    }
    for (GtkWidget* item : doomed)
        gtk_widget_destroy(item);
}

// Refreshes sensitivity, text, check state, shortcut and icon in place. The entry's children are
// not looked at; they change through inserted() and removed(). A key with no widgets does nothing.
void MenuWidgets::changed(const MenuEntry& entry) {
    std::vector<GtkWidget*> shown;
    auto [first, last] = items_.equal_range(entry.key);
    for (auto at = first; at != last; ++at)
        shown.push_back(at->second);
    for (GtkWidget* item : shown)
        apply(item, entry);
}

} // namespace weft::gtk
