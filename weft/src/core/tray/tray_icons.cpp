/*
 * Keeps the record of each page's tray icon in step with the platform's icon and with the holds on
 * menu nodes. make and change check the state, ask the platform, and store the result only once it
 * has agreed. remove_by_id, release and window_closed all end in forget, which undoes the record,
 * the platform icon and the menu hold. Calls that name an icon also name its window, so one window
 * cannot reach another's icons. event_for and menu_chosen turn platform input into events that
 * carry the icon's id.
 */
#include "core/tray/tray_icons.hpp"

#include <algorithm>
#include <system_error>

namespace weft::tray {

Result<void> check_temp_dir(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute())
        return fail(ErrorKind::invalid_input,
                    "the tray icon's temporary folder must be an absolute path, not \"" +
                        path.string() + "\"");
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return fail(ErrorKind::invalid_input, "the tray icon's temporary folder \"" +
                                                  path.string() + "\" is not an existing folder");
    return {};
}

namespace {

// What a platform is given satisfies this: of a new icon everything, of a change its part.
Result<void> check_state(const TrayIconState& state, std::optional<TrayChange> change) {
    // Without a `change` every part is checked; otherwise only the part named.
    if ((!change || change == TrayChange::icon) && state.icon &&
        (state.icon->width == 0 || state.icon->height == 0))
        return fail(ErrorKind::invalid_input, "a tray icon's image must not be empty");
    if ((!change || change == TrayChange::temp_dir) && state.temp_dir)
        WEFT_TRY(check_temp_dir(*state.temp_dir));
    return {};
}

} // namespace

Result<const TrayIconRecord*> TrayIcons::make(PagePlatform* platform, std::uint32_t rid,
                                              std::string window, std::optional<std::string> id,
                                              TrayIconState state, TrayInputSink input) {
    if (!platform) return fail(ErrorKind::unavailable, "no display: there is no tray");
    // An icon made without an id as resource 7 is named "7", and that name then counts in the
    // uniqueness check below.
    std::string name = id ? std::move(*id) : std::to_string(rid);
    if (name.empty()) return fail(ErrorKind::invalid_input, "a tray icon's id must not be empty");
    if (name.size() > max_id_length)
        return fail(ErrorKind::invalid_input,
                    "a tray icon's id is longer than " + std::to_string(max_id_length) + " bytes");
    // This looks across all windows, although find_by_id searches only one.
    if (std::ranges::any_of(icons_, [&](const auto& each) { return each.second.id == name; }))
        return fail(ErrorKind::invalid_input, "a tray icon with id \"" + name + "\" exists");
    auto held = std::ranges::count_if(
        icons_, [&](const auto& each) { return each.second.window == window; });
    // With 32 icons already held, the 33rd is refused.
    if (std::size_t(held) >= max_icons_per_window)
        return fail(ErrorKind::invalid_input, "a window holds at most " +
                                                  std::to_string(max_icons_per_window) +
                                                  " tray icons");
    // emplace would leave an existing record untouched, and the new platform icon would have no
    // record of its own.
    if (icons_.contains(rid))
        return fail(ErrorKind::invalid_input, "resource id " + std::to_string(rid) + " is taken");
    WEFT_TRY(check_state(state, std::nullopt));
    // The last step that can return a failure comes before the menu hold and the record, so a
    // refusal leaves nothing to undo.
    WEFT_TRY(platform->add_tray_icon(rid, state, std::move(input)));
    if (state.menu) menus_.hold(state.menu->key);
    auto made =
        icons_
            .emplace(rid, TrayIconRecord{rid, std::move(name), std::move(window), std::move(state)})
            .first;
    // Map nodes do not move, so the pointer stays good until this icon is erased.
    return &made->second;
}

const TrayIconRecord* TrayIcons::find_by_id(std::string_view window, std::string_view id) const {
    for (const auto& [rid, icon] : icons_)
        if (icon.id == id && icon.window == window) return &icon;
    return nullptr;
}

Result<void> TrayIcons::remove_by_id(PagePlatform* platform, std::string_view window,
                                     std::string_view id) {
    const TrayIconRecord* icon = find_by_id(window, id);
    if (!icon)
        return fail(ErrorKind::not_found,
                    "there is no tray icon with id \"" + std::string(id) + "\"");
    release(platform, window, icon->rid);
    return {};
}

// An icon of another window is treated like one that does not exist: false is returned and nothing
// changes.
bool TrayIcons::release(PagePlatform* platform, std::string_view window, std::uint32_t rid) {
    auto found = icons_.find(rid);
    if (found == icons_.end() || found->second.window != window) return false;
    forget(found, platform);
    return true;
}

void TrayIcons::forget(std::map<std::uint32_t, TrayIconRecord>::iterator icon,
                       PagePlatform* platform) {
    // The resource id and menu key are copied out first, because erase destroys the record. The
    // platform icon goes before the menu hold, so the menu is held for as long as it is shown.
    std::uint32_t rid = icon->first;
    std::optional<menus::NodeKey> menu;
    if (icon->second.state.menu) menu = icon->second.state.menu->key;
    icons_.erase(icon);
    if (platform) platform->remove_tray_icon(rid);
    if (menu) menus_.release(*menu);
}

// The not_found message is the same for a missing icon and for one held by another window.
Result<TrayIconRecord*> TrayIcons::held(std::string_view window, std::uint32_t rid) {
    auto found = icons_.find(rid);
    if (found == icons_.end() || found->second.window != window)
        return fail(ErrorKind::not_found,
                    "there is no tray icon with resource id " + std::to_string(rid));
    return &found->second;
}

Result<void> TrayIcons::change(PagePlatform* platform, std::string_view window, std::uint32_t rid,
                               TrayChange change, const std::function<void(TrayIconState&)>& edit) {
    TrayIconRecord* icon = WEFT_TRY(held(window, rid));
    if (!platform) return fail(ErrorKind::unavailable, "no display: there is no tray");
    // The edit works on a copy, so a failed check or platform call leaves the record as it was.
    TrayIconState next = icon->state;
    edit(next);
    // Only the changed part is checked: a temporary folder deleted since it was set does not stop
    // a new image.
    WEFT_TRY(check_state(next, change));
    std::optional<menus::NodeKey> shown, showing;
    if (icon->state.menu) shown = icon->state.menu->key;
    if (next.menu) showing = next.menu->key;
    // The new menu is held before the platform shows it, and the old one let go after.
    if (showing) menus_.hold(*showing);
    if (auto done = platform->update_tray_icon(rid, next, change); !done) {
        // Gives back the hold taken above; the old menu's hold was not touched.
        if (showing) menus_.release(*showing);
        return done;
    }
    icon->state = std::move(next);
    // When the menu is unchanged, the extra hold and this release cancel out, so each change
    // leaves one hold per shown menu.
    if (shown) menus_.release(*shown);
    return {};
}

void TrayIcons::window_closed(PagePlatform* platform, std::string_view window) {
    for (auto it = icons_.begin(); it != icons_.end();) {
        if (it->second.window != window) {
            ++it;
            continue;
        }
        // The iterator steps on before forget erases its element; erasing from a map leaves the
        // other iterators valid.
        forget(it++, platform);
    }
}

std::optional<TrayIconEvent> TrayIcons::event_for(std::uint32_t rid, TrayInput input) const {
    auto found = icons_.find(rid);
    // Input can arrive after its icon has been removed, and then there is no event.
    if (found == icons_.end()) return std::nullopt;
    return TrayIconEvent{found->second.id, rid, std::move(input)};
}

std::vector<TrayIconEvent> TrayIcons::menu_chosen(menus::NodeKey item) const {
    const menus::Node* chosen = menus_.find(item);
    if (!chosen) return {};
    std::vector<TrayIconEvent> out;
    for (const auto& [rid, icon] : icons_) {
        if (!icon.state.menu) continue;
        // Climbs from the item through its parents until it meets the icon's menu. For item C in
        // submenu B of menu A, an icon showing A matches at the third step. Two icons that show
        // the same menu each give an event.
        for (std::optional<menus::NodeKey> at = item; at;) {
            if (*at == icon.state.menu->key) {
                out.push_back({icon.id, rid, TrayMenuChoice{chosen->id}});
                break;
            }
            const menus::Node* node = menus_.find(*at);
            at = node ? node->parent : std::nullopt;
        }
    }
    return out;
}

} // namespace weft::tray
