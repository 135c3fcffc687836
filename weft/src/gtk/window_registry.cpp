/*
 * Keeps labels in a sorted map of plain pointers and puts the same label on each window. The
 * pointers hold no reference, so a window has to be removed before it is freed.
 */
#include "window_registry.hpp"

#include "glib_handles.hpp"

namespace weft::gtk {
namespace {

// The label also rides on the window itself, so that a request that only knows its web view
// can find it.
constexpr const char* label_key = "weft-label";

} // namespace

void WindowRegistry::add(const std::string& label, GtkWidget* window) {
    windows_.emplace(label, window);
    attach<std::string>(window, label_key, label);
}

std::string WindowRegistry::remove(GtkWidget* window) {
    std::string label = label_of(window);
    auto found = windows_.find(label);
    // emplace in add keeps an existing entry, so comparing the pointer stops a second window with
    // the same label from erasing the first one's entry.
    if (found != windows_.end() && found->second == window) windows_.erase(found);
    return label;
}

GtkWidget* WindowRegistry::find(const std::string& label) const {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::string> WindowRegistry::labels() const {
    std::vector<std::string> out;
    for (const auto& [label, window] : windows_)
        out.push_back(label);
    return out;
}

GtkWidget* WindowRegistry::any() const {
    // Gives the lowest label in sort order: "about" before "main".
    return windows_.empty() ? nullptr : windows_.begin()->second;
}

std::string WindowRegistry::label_of(GtkWidget* widget) {
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    // For a widget outside a window, GTK returns its topmost ancestor, which is no toplevel.
    if (!top || !gtk_widget_is_toplevel(top)) return "";
    auto* label = attached<std::string>(top, label_key);
    return label ? *label : "";
}

} // namespace weft::gtk
