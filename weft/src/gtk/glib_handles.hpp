#pragma once

#include "weft/error.hpp"

#include <functional>
#include <glib-object.h>
#include <memory>
#include <string>
#include <utility>

// WebKit's boxed values that the backend owns, declared here rather than included: the
// web-process extension includes this header too, and WebKit's web-process headers cannot be
// included together with the UI process's. They are released in glib_handles.cpp.
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitSecurityOrigin WebKitSecurityOrigin;

namespace weft::gtk {

// Owning handles for GLib and GObject values, so that every early return frees what it holds.
// They are the only place that unrefs or frees a GLib value (the test `layout.glib_handles`
// checks it). Everything but the WebKit values and the work trampoline below is defined in this
// header, so that the web-process extension, which does not link the backend, can use it.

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
struct GVariantIterFree {
    void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GMainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct GSourceUnref {
    void operator()(GSource* source) const { g_source_unref(source); }
};
// Frees a list's links, not what they point to (gtk_container_get_children, ...).
struct GListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
// WebKit's boxed values; defined in glib_handles.cpp (the UI process only).
struct WebKitUnref {
    void operator()(WebKitUserScript* script) const;
    void operator()(WebKitScriptDialog* dialog) const;
    void operator()(WebKitSecurityOrigin* origin) const;
};

// One reference to a GObject (a widget, a stream, a pixbuf, ...), owned by one owner.
template <class T> using GObjectHandle = std::unique_ptr<T, GObjectUnref>;
// Takes over a reference the caller owns (a "transfer full" return value).
template <class T> GObjectHandle<T> adopt(T* object) {
    return GObjectHandle<T>(object);
}

using GCharHandle = std::unique_ptr<gchar, GFree>;
using GBytesHandle = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantHandle = std::unique_ptr<GVariant, GVariantUnref>;
using GVariantIterHandle = std::unique_ptr<GVariantIter, GVariantIterFree>;
using GStrvHandle = std::unique_ptr<gchar*, GStrvFree>;
using GListHandle = std::unique_ptr<GList, GListFree>;
using GMainContextHandle = std::unique_ptr<GMainContext, GMainContextUnref>;
using GSourceHandle = std::unique_ptr<GSource, GSourceUnref>;
template <class T> using WebKitHandle = std::unique_ptr<T, WebKitUnref>;

// A shared reference to a GObject: a copy takes another reference (g_object_ref), and each
// copy drops its own when it goes. Made either from a reference the caller owns
// (`GObjectRef<T>::adopt`, or from a GObjectHandle) or by taking a new one (`retain`), never
// implicitly from a bare pointer. Copies may be made and dropped on any thread.
template <class T> class GObjectRef {
  public:
    GObjectRef() = default;
    GObjectRef(std::nullptr_t) {}
    GObjectRef(GObjectHandle<T>&& owned) : object_(owned.release()) {}

    // Takes over a reference the caller owns.
    static GObjectRef adopt(T* object) { return GObjectRef(object); }
    // Takes a reference of its own; `object` stays the caller's.
    static GObjectRef retain(T* object) {
        if (object) g_object_ref(object);
        return GObjectRef(object);
    }

    GObjectRef(const GObjectRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectRef() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Drops this reference now.
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
    }

  private:
    explicit GObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A new reference to `object` (null gives an empty handle).
template <class T> GObjectRef<T> retain(T* object) {
    return GObjectRef<T>::retain(object);
}

// A weak reference to a GObject: it does not keep the object alive, and `get` gives a strong
// reference while the object lives, an empty one after.
template <class T> class GObjectWeak {
  public:
    explicit GObjectWeak(T* object) { g_weak_ref_init(&ref_, object); }
    GObjectWeak(const GObjectWeak&) = delete;
    GObjectWeak& operator=(const GObjectWeak&) = delete;
    ~GObjectWeak() { g_weak_ref_clear(&ref_); }

    GObjectRef<T> get() { return GObjectRef<T>::adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

  private:
    GWeakRef ref_;
};

// A GList that owns its elements, each held by a handle with `Release` until the list goes.
template <class T, class Release> class GListOf {
  public:
    GListOf() = default;
    GListOf(GListOf&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
    GListOf& operator=(GListOf&&) = delete;
    ~GListOf() {
        for (GList* link = list_; link; link = link->next)
            Release{}(static_cast<T*>(link->data));
        g_list_free(list_);
    }

    void prepend(std::unique_ptr<T, Release> element) {
        list_ = g_list_prepend(list_, element.release());
    }
    GList* get() const { return list_; }

  private:
    GList* list_ = nullptr;
};

// Takes over a string that GLib allocated (g_strdup_printf, g_filename_to_uri, ...) and returns
// it as a std::string; null gives "".
inline std::string take_string(gchar* text) {
    GCharHandle owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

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

// C++ values handed to GLib as the user data of a callback, with the destroy notify that
// deletes them when GLib is done with them:
//   g_dbus_connection_add_filter(bus, filter, user_data<Shared>(shared), delete_user_data<Shared>);
// The value is made in place from `args` (T(args...)). Nothing else in the backend makes a value
// with `new` for GLib to hold (the test `layout.glib_handles` checks).
template <class T, class... Args> T* user_data(Args&&... args) {
    return new T(std::forward<Args>(args)...);
}
template <class T> void delete_user_data(gpointer data) {
    delete static_cast<T*>(data);
}
// A callback that GLib calls exactly once and that has no destroy notify (a GAsyncReadyCallback)
// takes its user data back, so that every return of the callback deletes it:
//   auto pending = take_user_data<Pending>(data);
template <class T> std::unique_ptr<T> take_user_data(gpointer data) {
    return std::unique_ptr<T>(static_cast<T*>(data));
}
// The same for a signal handler's data (g_signal_connect_data's GClosureNotify).
template <class T> void delete_closure_data(gpointer data, GClosure*) {
    delete static_cast<T*>(data);
}

// Hangs a C++ value on a GObject under `key`, made in place from `args` (T(args...)), so that a
// value whose destructor does something is made once. The object owns it and deletes it when
// it is finalized or when something else is attached under the same key. Gives the value, which
// lives as long as that.
template <class T, class... Args> T* attach(gpointer owner, const char* key, Args&&... args) {
    T* value = new T(std::forward<Args>(args)...);
    g_object_set_data_full(G_OBJECT(owner), key, value, delete_user_data<T>);
    return value;
}

// The same for a value made beforehand (one whose constructor is its class's own, say).
template <class T> T* attach(gpointer owner, const char* key, std::unique_ptr<T> value) {
    T* kept = value.release();
    g_object_set_data_full(G_OBJECT(owner), key, kept, delete_user_data<T>);
    return kept;
}

// The value attached to `owner` under `key`, or null; T is the type it was attached with.
template <class T> T* attached(gpointer owner, const char* key) {
    return owner ? static_cast<T*>(g_object_get_data(G_OBJECT(owner), key)) : nullptr;
}

// The one trampoline from a GLib source to C++ work: `work_data` wraps the work, `run_work_once`
// is the source function that runs it and `free_work` its destroy notify, as in
//   g_idle_add_full(priority, run_work_once, work_data(std::move(work)), free_work);
// Any thread; the work runs on the thread of the main context that dispatches the source.
gpointer work_data(std::function<void()> work);
gboolean run_work_once(gpointer data);
void free_work(gpointer data);

} // namespace weft::gtk
