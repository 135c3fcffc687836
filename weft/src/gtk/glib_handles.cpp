#include "glib_handles.hpp"

namespace weft::gtk {

std::string take_string(gchar* text) {
    GCharHandle owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

gpointer work_data(std::function<void()> work) {
    return new std::function<void()>(std::move(work));
}

gboolean run_work_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_work(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

} // namespace weft::gtk
