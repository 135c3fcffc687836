#pragma once

#include <gtk/gtk.h>
#include <map>
#include <string>
#include <vector>

namespace weft::gtk {

// The one owner of window labels: which top-level GTK window carries which label. Each window
// holds one web view of the same label. Main thread only.
class WindowRegistry {
  public:
    // Records a new window under `label`, which no open window carries.
    void add(const std::string& label, GtkWidget* window);
    // Forgets a window that is being destroyed and gives its label.
    std::string remove(GtkWidget* window);

    GtkWidget* find(const std::string& label) const;
    bool contains(const std::string& label) const { return find(label) != nullptr; }
    std::vector<std::string> labels() const;
    // Any open window, or null when none is left.
    GtkWidget* any() const;

    // The label of the window that holds `widget` (a web view, say), or "" when that is not a
    // window of the registry. Reads only the window itself, so any code on the main thread may
    // ask without reaching the registry.
    static std::string label_of(GtkWidget* widget);

  private:
    std::map<std::string, GtkWidget*> windows_;
};

} // namespace weft::gtk
