#pragma once

#include <gtk/gtk.h>

namespace weft::gtk {

// What screen readers hear of `widget`: its role and its name (one of the chrome's texts).
inline void describe_for_screen_readers(GtkWidget* widget, AtkRole role, const char* name) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_role(accessible, role);
    atk_object_set_name(accessible, name);
}

} // namespace weft::gtk
