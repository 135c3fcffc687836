#pragma once

#include "weft/error.hpp"
#include "weft/menus.hpp"

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <unordered_map>

namespace weft::gtk {

// The GTK widgets of the core's menus: menu bars, pop-ups and any other GtkMenu built from a
// menu entry. Each built widget stays in step with the model (items inserted, removed and
// changed) until it is destroyed, and an activated item is reported with its entry key and the
// label of the window it belongs to. Main thread only.
class MenuWidgets {
  public:
    using Activated = std::function<void(std::uint64_t item, const std::string& window)>;

    explicit MenuWidgets(Activated activated) : activated_(std::move(activated)) {}
    ~MenuWidgets();
    MenuWidgets(const MenuWidgets&) = delete;
    MenuWidgets& operator=(const MenuWidgets&) = delete;

    // A GtkMenu with the items of `menu` (a menu or submenu), for a tray icon or a pop-up. Its
    // activations name `window` ("" for none). The caller owns the one reference returned and
    // destroys the menu when done with it.
    GtkWidget* build_menu(const MenuEntry& menu, const std::string& window);

    // Puts a menu bar of `menu` above the window's page in place of the one it has, with the
    // items' accelerators active in the window; none removes the bar.
    void set_menu_bar(GtkWidget* window, const std::string& label,
                      const std::optional<MenuEntry>& menu);

    // Pops `menu` up over the window's page at `at`, or at the pointer; it goes once closed.
    Result<void> popup(GtkWidget* window, const std::string& label, const MenuEntry& menu,
                       std::optional<LogicalPosition> at);

    // The model's changes, applied to every widget built from the nodes concerned.
    void inserted(std::uint64_t parent, std::size_t position, const MenuEntry& entry);
    void removed(std::uint64_t parent, std::size_t position);
    void changed(const MenuEntry& entry);

  private:
    struct Context; // what every menu shell knows: its window and the window's accelerators

    void fill(GtkWidget* shell, const MenuEntry& menu, const Context& context);
    GtkWidget* build_item(const MenuEntry& entry, const Context& context);
    void apply(GtkWidget* item, const MenuEntry& entry);
    void track(std::unordered_multimap<std::uint64_t, GtkWidget*>& map, std::uint64_t key,
               GtkWidget* widget);
    static void forget(GtkWidget* widget, gpointer self);
    static void on_activate(GtkMenuItem* item, gpointer self);

    Activated activated_;
    std::unordered_multimap<std::uint64_t, GtkWidget*> shells_; // menu bars and menus
    std::unordered_multimap<std::uint64_t, GtkWidget*> items_;
};

} // namespace weft::gtk
