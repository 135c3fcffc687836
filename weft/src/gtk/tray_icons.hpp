#pragma once

#include "glib_handles.hpp"
#include "menus.hpp"
#include "weft/page_bridge.hpp"

#include <cstdint>
#include <gio/gio.h>
#include <map>
#include <memory>
#include <string>

namespace weft::gtk {

// Tray icons as StatusNotifierItems through libayatana-appindicator3, which exports each with
// its menu (com.canonical.dbusmenu) on the session bus and registers it with the desktop's
// org.kde.StatusNotifierWatcher. The library is loaded with the first icon, so that programs
// that show none do not load it. Where no watcher is on the bus but the X display has an XEmbed
// system tray, the library shows a GtkStatusIcon there instead; with neither, an icon cannot be
// made. The library exports no tooltip and takes no activation: a filter on the bus connection
// answers ToolTip, ItemIsMenu, Activate, SecondaryActivate and Scroll for the icon's object.
//
// Menus are built by the menu widgets, which keep them in step with the core's model and report
// their activations as belonging to no window.
//
// Images are written as PNG files (scaled to at most 256 pixels a side) into the icon's
// temporary folder, or a private folder under the user's runtime folder, each under a name of
// its own; a new image replaces the file the icon shows, and every file goes with its icon.
// Main thread only.
class TrayIcons {
  public:
    explicit TrayIcons(MenuWidgets& menus);
    ~TrayIcons();
    TrayIcons(const TrayIcons&) = delete;
    TrayIcons& operator=(const TrayIcons&) = delete;

    void set_app_identifier(std::string identifier) { identifier_ = std::move(identifier); }

    Result<void> add(std::uint32_t key, const TrayIconState& state, TrayInputSink input);
    Result<void> update(std::uint32_t key, const TrayIconState& state, TrayChange change);
    void remove(std::uint32_t key);
    // Removes every icon and the private folder; at the end of the event loop.
    void remove_all();

    struct Item;
    struct Shared;

  private:
    Result<void> show_image(Item& item, const TrayIconState& state);
    void show_menu(Item& item, const TrayIconState& state);
    Result<std::string> private_folder();

    MenuWidgets& menus_;
    std::string identifier_ = "weft";
    std::map<std::uint32_t, std::unique_ptr<Item>> items_;
    std::shared_ptr<Shared> shared_;
    GObjectHandle<GDBusConnection> bus_;
    std::string private_folder_;
    unsigned filter_ = 0;
    unsigned watch_ = 0;         // follows the watcher's name on the session bus
    bool watcher_owned_ = false; // as the bus last said
    std::uint64_t files_written_ = 0;
};

} // namespace weft::gtk
