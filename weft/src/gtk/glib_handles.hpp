#pragma once

#include "weft/error.hpp"

#include <functional>
#include <glib-object.h>
#include <memory>
#include <string>

namespace weft::gtk {

// Owning handles for GLib and GObject values, so that every early return frees what it holds.

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// One reference to a GObject (a widget, a stream, a pixbuf, ...).
template <class T> using GObjectHandle = std::unique_ptr<T, GObjectUnref>;
// Takes over a reference the caller owns (a "transfer full" return value).
template <class T> GObjectHandle<T> adopt(T* object) {
    return GObjectHandle<T>(object);
}

using GCharHandle = std::unique_ptr<gchar, GFree>;
using GBytesHandle = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantHandle = std::unique_ptr<GVariant, GVariantUnref>;
using GStrvHandle = std::unique_ptr<gchar*, GStrvFree>;

// Takes over a string that GLib allocated (g_strdup_printf, g_filename_to_uri, ...) and returns
// it as a std::string; null gives "".
std::string take_string(gchar* text);

// Collects a GError from a call that reports one through a GError** argument:
//   GErrorSlot error;
//   if (!g_file_get_contents(path, &data, &length, error.out())) return error.fail(...);
class GErrorSlot {
  public:
    GError** out() { return &error_; }
    ~GErrorSlot() { g_clear_error(&error_); }

    // GLib's message, or `fallback` when it gave none.
    std::string message_or(const std::string& fallback) const {
        return error_ && error_->message ? error_->message : fallback;
    }

    // The failure, with GLib's message or `fallback` when it gave none.
    std::unexpected<Error> fail(ErrorKind kind, const std::string& fallback) const {
        return weft::fail(kind, error_ ? error_->message : fallback);
    }

  private:
    GError* error_ = nullptr;
};

// The one trampoline from a GLib source to C++ work: `work_data` wraps the work, `run_work_once`
// is the source function that runs it and `free_work` its destroy notify, as in
//   g_idle_add_full(priority, run_work_once, work_data(std::move(work)), free_work);
// Any thread; the work runs on the thread of the main context that dispatches the source.
gpointer work_data(std::function<void()> work);
gboolean run_work_once(gpointer data);
void free_work(gpointer data);

} // namespace weft::gtk
