/*
 * Declares the GTK implementation of the bridge's PagePlatform interface. The object keeps nothing
 * but references to its three collaborators: it finds windows by label in the registry, passes
 * menu and tray work on to the other two, and puts the remaining requests to GTK as they come.
 */
#pragma once

#include "menus.hpp"
#include "tray_icons.hpp"
#include "weft/page_bridge.hpp"
#include "window_registry.hpp"

namespace weft::gtk {

// The theme of the desktop's GTK settings on the screen of `widget`.
Theme theme_of(GtkWidget* widget);

// The platform primitives of the bridge's built-in services on GTK and WebKitGTK: window
// geometry and state, monitors, the pointer, toggles, scripts, image decoding and tray icons.
class GtkPagePlatform final : public PagePlatform {
  public:
    // The registry, menus and tray icons are not owned and have to outlive this object.
    GtkPagePlatform(const WindowRegistry& windows, MenuWidgets& menus, TrayIcons& tray)
        : windows_(windows), menus_(menus), tray_(tray) {}

    std::vector<std::string> window_labels() const override { return windows_.labels(); }
    Result<WindowGeometry> window_geometry(const std::string& label) override;
    Result<WindowState> window_state(const std::string& label) override;
    Result<void> toggle(const std::string& label, WindowToggle toggle) override;
    Result<std::optional<Monitor>> current_monitor(const std::string& label) override;
    Result<std::optional<Monitor>> primary_monitor(const std::string& label) override;
    Result<std::vector<Monitor>> monitors(const std::string& label) override;
    Result<std::optional<Monitor>> monitor_at(const std::string& label,
                                              PhysicalPosition point) override;
    Result<PhysicalPosition> cursor_position(const std::string& label) override;
    Result<PhysicalRect> webview_bounds(const std::string& label) override;
    void window_listening(const std::string& label, WindowListening listening) override;
    void run_script(const std::string& label, const std::string& script) override;
    Result<Icon> decode_image(std::span<const std::uint8_t> bytes) override;
    Result<Icon> load_image(const std::string& path) override;
    Result<void> edit(const std::string& label, EditCommand command) override;
    Result<void> window_command(const std::string& label, WindowCommand command) override;
    Result<void> set_window_menu(const std::string& label,
                                 const std::optional<MenuEntry>& menu) override;
    Result<void> popup_menu(const std::string& label, const MenuEntry& menu,
                            std::optional<LogicalPosition> at) override;
    // The three menu notices name no window, so they skip the label lookup, and they return
    // nothing: a failure has no way back to the caller.
    void menu_item_inserted(std::uint64_t parent, std::size_t position,
                            const MenuEntry& entry) override {
        menus_.inserted(parent, position, entry);
    }
    void menu_item_removed(std::uint64_t parent, std::size_t position) override {
        menus_.removed(parent, position);
    }
    void menu_item_changed(const MenuEntry& entry) override { menus_.changed(entry); }

    // Tray icons go by a number, not a window label. The sink is moved into the icon's record and
    // is called for its clicks and scrolling until the icon is removed.
    Result<void> add_tray_icon(std::uint32_t key, const TrayIconState& state,
                               TrayInputSink input) override {
        return tray_.add(key, state, std::move(input));
    }
    // `state` is the whole state, while `change` picks the part to apply: for a new title the
    // image is not written again. An unknown key is an error here, but remove_tray_icon ignores
    // it.
    Result<void> update_tray_icon(std::uint32_t key, const TrayIconState& state,
                                  TrayChange change) override {
        return tray_.update(key, state, change);
    }
    void remove_tray_icon(std::uint32_t key) override { tray_.remove(key); }

  private:
    // Fails with not_found for an unknown label. Methods call it anew each time, so that none of
    // them holds a widget between calls.
    Result<GtkWidget*> window(const std::string& label) const;

    const WindowRegistry& windows_;
    MenuWidgets& menus_;
    TrayIcons& tray_;
};

} // namespace weft::gtk
