#pragma once

#include "core/menus/menu_model.hpp"
#include "weft/page_bridge.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weft::tray {

// A tray icon that a page made. It is a resource held by the page's window: it goes when the
// page releases it, removes it by id, or when the window closes.
struct TrayIconRecord {
    std::uint32_t rid = 0;
    std::string id;
    std::string window;
    TrayIconState state;
};

// What the user did with an icon, with the icon's names.
struct TrayIconEvent {
    std::string id;
    std::uint32_t rid = 0;
    TrayInput input;
};

// The longest id a page may give an icon, in bytes, and the most icons one window may hold.
inline constexpr std::size_t max_id_length = 256;
inline constexpr std::size_t max_icons_per_window = 32;

// Fails unless `path` is absolute and names an existing folder (symbolic links followed).
Result<void> check_temp_dir(const std::filesystem::path& path);

// The tray icons of every page, by resource id. Each call that touches the desktop goes to
// `platform` (null without a display), and a failure there changes nothing. An icon holds the
// menu node it shows in `menus` for as long as it shows it. Main thread only.
class TrayIcons {
  public:
    explicit TrayIcons(menus::MenuModel& menus) : menus_(menus) {}

    // Shows a new icon held by `window` as resource `rid`; `id` names it, or the resource id
    // does when it is empty. Ids are unique among the program's icons.
    Result<const TrayIconRecord*> make(PagePlatform* platform, std::uint32_t rid,
                                       std::string window, std::optional<std::string> id,
                                       TrayIconState state, TrayInputSink input);

    // The icon of `window` named `id`, or null.
    const TrayIconRecord* find_by_id(std::string_view window, std::string_view id) const;

    Result<void> remove_by_id(PagePlatform* platform, std::string_view window, std::string_view id);

    // Removes the icon that `window` holds as resource `rid`; false when it holds none.
    bool release(PagePlatform* platform, std::string_view window, std::uint32_t rid);

    // Applies `edit` to the state of the icon that `window` holds as `rid` and shows the result;
    // when the platform fails, the icon keeps its state.
    Result<void> change(PagePlatform* platform, std::string_view window, std::uint32_t rid,
                        TrayChange change, const std::function<void(TrayIconState&)>& edit);

    // Removes every icon of a window that has gone.
    void window_closed(PagePlatform* platform, std::string_view window);

    // The event for input on the icon of resource `rid`, or nothing when it has gone.
    std::optional<TrayIconEvent> event_for(std::uint32_t rid, TrayInput input) const;

    // The events for a choice of the menu item `item`: one for each icon whose menu holds it.
    std::vector<TrayIconEvent> menu_chosen(menus::NodeKey item) const;

    std::size_t size() const { return icons_.size(); }

  private:
    Result<TrayIconRecord*> held(std::string_view window, std::uint32_t rid);
    void forget(std::map<std::uint32_t, TrayIconRecord>::iterator icon, PagePlatform* platform);

    menus::MenuModel& menus_;
    std::map<std::uint32_t, TrayIconRecord> icons_;
};

} // namespace weft::tray
