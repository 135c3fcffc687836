#pragma once

#include "weft/command.hpp"
#include "weft/definition.hpp"
#include "weft/error.hpp"
#include "weft/menus.hpp"
#include "weft/permissions.hpp"
#include "weft/window_events.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace weft {

// The private origin of the program's own pages, as the engine writes it in a request's Origin.
inline constexpr std::string_view local_origin = "weft://localhost";

// One call of the page command bridge, with the caller as the engine names it.
struct PageCall {
    CommandCall call;
    Caller caller;
};

// Settles the page's promise. Called exactly once, from any thread.
using PageReply = std::function<void(CommandReply)>;

// The bytes of a request's body, or why they could not be read.
using BodyBytes = Result<std::vector<std::uint8_t>>;

// A request to the bridge's transport as the platform's engine hands it over. The core decides
// from its address, method, headers and window whether a call will be carried out, and asks for
// the body only then.
struct BridgeRequest {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers; // as the engine set them, in order
    std::string window; // the label of the window whose web view sent it; "" when none
    // Main thread. Reads the body without blocking and calls `done` once, on the main thread:
    // with the bytes, or with an error when the body holds more than `limit` bytes or cannot be
    // read. Called at most once per request.
    std::function<void(std::size_t limit, std::function<void(BodyBytes)> done)> read_body;
};

// A page call as the platform's channel to its web processes hands it over: the message's bytes
// (untrusted: the core decodes them) and the window whose web view sent it.
struct BridgeMessage {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> keep; // keeps `bytes` alive
    std::string window;               // "" when none
};

// The answer to a transport request or a channel message.
struct BridgeAnswer {
    unsigned status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Sends the answer. Called exactly once per request, from any thread.
using BridgeResponder = std::function<void(BridgeAnswer)>;

// Geometry in physical pixels: logical pixels times the scale factor.
struct PhysicalPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalRect area;
    PhysicalRect work_area; // the area less panels and docks
    int scale_factor = 1;
};

// Where a window is. The frame and the inner position are known only once the window system
// has realized the window.
struct WindowGeometry {
    int scale_factor = 1;
    PhysicalSize inner_size;
    std::optional<PhysicalPosition> inner_position;
    std::optional<PhysicalRect> frame; // the outer position and size, decorations included
};

// What a window is doing and allows, as the platform reports it.
struct WindowState {
    std::string title;
    Theme theme = Theme::light;
    bool always_on_top = false;
    bool closable = true;
    bool decorated = true;
    bool enabled = true;
    bool focused = false;
    bool fullscreen = false;
    bool maximizable = true;
    bool maximized = false;
    bool minimizable = true;
    bool minimized = false;
    bool resizable = true;
    bool visible = false;
};

// What some window systems do not let a program do with its windows. Wayland tells a program
// neither where its windows are nor where the pointer is, and leaves the placing and stacking of
// windows to the compositor.
enum class WindowCapability {
    position,         // know or choose where a window is on the screen
    pointer_position, // know where the pointer is on the screen
    stacking,         // keep a window above or below the others
};

enum class WindowToggle {
    maximized,      // maximize or restore; nothing when the window cannot be resized
    developer_tools // open or close the web view's inspector; fails where it is not enabled
};

// What a tray icon shows and how it answers the user. The core keeps it; a platform shows it.
struct TrayIconState {
    std::shared_ptr<const Icon> icon; // none: no image
    // A template image is drawn by the desktop in its own colours on some systems; desktops on
    // Linux have no such notion, so the flag is kept and has no effect there.
    bool icon_is_template = false;
    // The menu shown from the icon, as the model had it when it was set; the model's later
    // changes reach the platform as menu changes.
    std::optional<MenuEntry> menu;
    std::optional<std::string> title;
    std::optional<std::string> tooltip;
    bool visible = true;
    // Whether a click with the main button opens the menu (true) or is reported as a click.
    bool menu_on_left_click = true;
    // Where the platform writes the icon's image files, when it needs files; an absolute path
    // of an existing folder. Without one the platform uses a private folder of its own.
    std::optional<std::filesystem::path> temp_dir;
};

// Which part of a tray icon's state changed.
enum class TrayChange { icon, menu, title, tooltip, visible, menu_on_left_click, temp_dir };

enum class TrayButton { left, middle };

// The user activated the icon: the main button (when it does not open the menu) or the middle
// button, at a point on the screen in physical pixels when the desktop says where.
struct TrayClick {
    TrayButton button = TrayButton::left;
    std::optional<PhysicalPosition> position;
};

// The user turned the wheel over the icon.
struct TrayScroll {
    int delta = 0;
    bool horizontal = false;
};

// The user chose an item of the icon's menu.
struct TrayMenuChoice {
    std::string item;
};

using TrayInput = std::variant<TrayClick, TrayScroll, TrayMenuChoice>;

// Main thread: what the user did with the icon of `key`.
using TrayInputSink = std::function<void(std::uint32_t key, TrayInput input)>;

// What the bridge's built-in services need from the platform: typed primitives, with no
// operation names or reply shapes of the page protocol. Each takes the label of a window (each
// window holds one web view of the same label) and fails when there is none. Main thread only.
class PagePlatform {
  public:
    virtual ~PagePlatform() = default;

    // Labels of the open windows.
    virtual std::vector<std::string> window_labels() const = 0;

    // Why the display cannot do `what` with any window, or nothing when it can.
    virtual std::optional<Error> lacks(WindowCapability what) const {
        (void)what;
        return std::nullopt;
    }

    virtual Result<WindowGeometry> window_geometry(const std::string& label) = 0;
    virtual Result<WindowState> window_state(const std::string& label) = 0;
    virtual Result<void> toggle(const std::string& label, WindowToggle toggle) = 0;

    // The monitors of the window's display: the one that holds the window (none while it is
    // not realized), the primary one, all of them, and the one at a physical point.
    virtual Result<std::optional<Monitor>> current_monitor(const std::string& label) = 0;
    virtual Result<std::optional<Monitor>> primary_monitor(const std::string& label) = 0;
    virtual Result<std::vector<Monitor>> monitors(const std::string& label) = 0;
    virtual Result<std::optional<Monitor>> monitor_at(const std::string& label,
                                                      PhysicalPosition point) = 0;

    // The pointer's position on the window's display.
    virtual Result<PhysicalPosition> cursor_position(const std::string& label) = 0;

    // The web view's place inside its window.
    virtual Result<PhysicalRect> webview_bounds(const std::string& label) = 0;

    // What the page of window `label` listens for changed. A window starts with nothing heard;
    // the core tells each change, and nothing once the window is gone.
    virtual void window_listening(const std::string& label, WindowListening listening) {
        (void)label, (void)listening;
    }

    // Runs a script in the main frame of the web view `label`; no result.
    virtual void run_script(const std::string& label, const std::string& script) = 0;

    // Decodes an encoded image (PNG, JPEG, ICO, ...) or an image file into RGBA pixels.
    virtual Result<Icon> decode_image(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<Icon> load_image(const std::string& path) = 0;

    // Carries out an editing command of the web view `label` (copy, paste, ...), or a window
    // command (minimize, close as the user would).
    virtual Result<void> edit(const std::string& label, EditCommand command) = 0;
    virtual Result<void> window_command(const std::string& label, WindowCommand command) = 0;

    // Menus. The core keeps the menu trees; the platform shows copies of them and reports an
    // activated item through Backend::Events::menu_activated.
    //
    // Shows `menu` (a menu) as the window's menu bar in place of any it has; none removes it.
    virtual Result<void> set_window_menu(const std::string& label,
                                         const std::optional<MenuEntry>& menu) = 0;
    // Pops up `menu` (a menu or submenu) over the window's page, at `at` or at the pointer.
    virtual Result<void> popup_menu(const std::string& label, const MenuEntry& menu,
                                    std::optional<LogicalPosition> at) = 0;
    // A change of the model, applied to every shown copy: `entry` became item `position` of the
    // node `parent`; item `position` of `parent` left it; the node `entry.key` took the text,
    // state, accelerator and icon of `entry` (its children are not looked at).
    virtual void menu_item_inserted(std::uint64_t parent, std::size_t position,
                                    const MenuEntry& entry) = 0;
    virtual void menu_item_removed(std::uint64_t parent, std::size_t position) = 0;
    virtual void menu_item_changed(const MenuEntry& entry) = 0;

    // Tray icons, each under a key the core chose. add_tray_icon shows a new one, or fails when
    // the desktop shows no tray icons; what the user does with it goes to `input`.
    // update_tray_icon applies `state`, of which `change` is new; remove_tray_icon takes it away
    // with everything the platform made for it. A platform without a tray fails to add one.
    virtual Result<void> add_tray_icon(std::uint32_t key, const TrayIconState& state,
                                       TrayInputSink input) {
        (void)key, (void)state, (void)input;
        return fail(ErrorKind::unsupported, "this platform has no tray icons");
    }
    virtual Result<void> update_tray_icon(std::uint32_t key, const TrayIconState& state,
                                          TrayChange change) {
        (void)key, (void)state, (void)change;
        return fail(ErrorKind::unsupported, "this platform has no tray icons");
    }
    virtual void remove_tray_icon(std::uint32_t key) { (void)key; }
};

} // namespace weft
