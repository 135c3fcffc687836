"""GLib values are released only through the handles of weft/src/gtk/glib_handles.hpp: no C or
C++ source outside glib_handles.* unrefs or frees a GLib, GObject, GTK or WebKit value by hand
(g_object_unref, g_free, g_clear_object, g_list_free, webkit_..._unref, ...), names such a
function as a deleter or destroy notify, or hangs data on a GObject with g_object_set_data_full
(`attach` does that). In the GTK backend, where C++ values become GLib's user data, no value is
made with a raw `new` either, unless a std::unique_ptr owns it at once: `user_data` makes what
GLib holds and `take_user_data` gives it back to the callback that ends its life.

Everything that ends a value's life there goes through a handle, so that every early return
and every callback that is never called frees what it holds. The benchmarks' baseline programs
(bench/*.c) are plain GTK programs on purpose, to compare the shell against, and are left out."""

import os
import re
import sys
import tempfile
import unittest

from source_tree import code_without_prose, source_files

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
HANDLES = os.path.join("weft", "src", "gtk", "glib_handles.")
SKIPPED_TOP = ("bench",)

RAW_RELEASE = re.compile(
    # g_object_unref, g_free, g_strfreev, g_list_free_full, g_variant_iter_free,
    # webkit_security_origin_unref, gdk_event_free, ...
    r"\b(?:g|gtk|gdk|gdk_pixbuf|webkit|jsc|soup|pango|app_indicator)_\w*?"
    r"(?:unref|free|freev|free_full)\b"
    # g_clear_object, g_clear_pointer, g_clear_error, g_clear_list, ...
    r"|\bg_clear_\w+"
    r"|\bg_(?:hash_table_destroy|weak_ref_clear|object_set_data_full)\b"
    r"|\bcairo_\w*destroy\b"
)

BACKEND = os.path.join("weft", "src", "gtk") + os.sep
# A `new` expression that a std::unique_ptr's constructor takes at once.
OWNED_NEW = re.compile(r"unique_ptr<[^;]*>\s*\w*\s*[({]\s*new\b")


def raw_new(line):
    """Whether the line makes a value with `new` that no std::unique_ptr takes at once."""
    code = code_without_prose(line)
    return bool(re.search(r"\bnew\s+[A-Za-z_:]", code)) and not OWNED_NEW.search(code)


def raw_releases(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            if RAW_RELEASE.search(code_without_prose(line)):
                yield f"{path}:{number}: {line.strip()}"
            elif path.startswith(BACKEND) and raw_new(line):
                yield f"{path}:{number}: {line.strip()}"


def findings(root):
    return [found for path in source_files(root, skipped_tops=SKIPPED_TOP)
            if not path.startswith(HANDLES) for found in raw_releases(root, path)]


class GLibHandles(unittest.TestCase):
    def test_the_pattern_catches_what_it_is_for(self):
        for line in ("g_object_unref(settings);", "g_free(text);", "g_error_free(error);",
                     "g_clear_error(&error);", "g_variant_unref(value);", "g_bytes_unref(b);",
                     "g_strfreev(names);", "g_clear_object(&operation);",
                     "g_clear_pointer(&table, g_hash_table_unref);", "g_hash_table_unref(t);",
                     "g_list_free(children);", "g_list_free_full(list, g_object_unref);",
                     "g_slist_free(list);", "g_ptr_array_unref(array);",
                     "g_variant_iter_free(iter);", "g_string_free(text, TRUE);",
                     "webkit_user_script_unref(script);", "webkit_security_origin_unref(o);",
                     "std::shared_ptr<GtkWidget> held(view, g_object_unref);",
                     "reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref)",
                     "g_object_set_data_full(G_OBJECT(v), key, d, on_gone);",
                     "g_weak_ref_clear(&ref);", "cairo_surface_destroy(surface);"):
            self.assertRegex(code_without_prose(line), RAW_RELEASE)
        for line in ("gtk_widget_destroy(window);", "auto owned = adopt(g_file_new());",
                     "GCharHandle text(g_strdup(name));", "bool path_is_free(path);",
                     "g_object_freeze_notify(object);", "attach<Reporter>(window, key);",
                     "free_work, delete_user_data<Sink>);",
                     "take_string(path); // g_free is the handle's",
                     'const char* hint = "g_object_unref(x)";'):
            self.assertNotRegex(code_without_prose(line), RAW_RELEASE)

    def test_a_raw_new_is_told_from_an_owned_one(self):
        for line in ("g_bus_get(type, cancel, on_bus, new std::shared_ptr<Attempt>(attempt));",
                     "auto* pending = new PendingCall{retain(done)};",
                     "auto* read = new BodyRead(std::move(body), limit, std::move(done));",
                     "    new ::Pending(done));"):
            self.assertTrue(raw_new(line), line)
        for line in ("std::unique_ptr<DownloadShelf> made(new DownloadShelf(window));",
                     "auto* pending = user_data<PendingCall>(retain(done));",
                     "return std::unique_ptr<T>(new T(args));",
                     "// a new window is made for each request",
                     'label("new download");', "bool renew(Entry& e);", "int new_count = 0;"):
            self.assertFalse(raw_new(line), line)

    def test_a_raw_release_is_reported_with_its_place(self):
        with tempfile.TemporaryDirectory() as root:
            gtk = os.path.join(root, "weft", "src", "gtk")
            os.makedirs(os.path.join(gtk, "chrome"))
            with open(os.path.join(gtk, "chrome", "bar.cpp"), "w", encoding="utf-8") as bad:
                bad.write("void f(GObject* o) {\n    // drops it\n    g_object_unref(o);\n}\n")
            with open(os.path.join(gtk, "glib_handles.hpp"), "w", encoding="utf-8") as handles:
                handles.write("inline void drop(gpointer o) { g_object_unref(o); }\n"
                              "template <class T> T* user_data() { return new T(); }\n")
            with open(os.path.join(gtk, "lookup.cpp"), "w", encoding="utf-8") as handed:
                handed.write("void f() {\n    lookup(on_done, new Pending{});\n}\n")
            core = os.path.join(root, "weft", "src", "core")
            os.makedirs(core)
            with open(os.path.join(core, "model.cpp"), "w", encoding="utf-8") as plain:
                plain.write("static auto* table = new Table();\n")
            self.assertEqual(sorted(findings(root)), [
                os.path.join("weft", "src", "gtk", "chrome", "bar.cpp") + ":3: g_object_unref(o);",
                os.path.join("weft", "src", "gtk", "lookup.cpp") + ":2: lookup(on_done, new Pending{});",
            ])

    def test_no_raw_release_outside_the_handles(self):
        found = findings(ROOT)
        self.assertEqual(found, [], "GLib values released by hand, or made with a raw new, "
                         "outside glib_handles.*:\n" +
                         "\n".join(found))


if __name__ == "__main__":
    sys.exit(unittest.main())
