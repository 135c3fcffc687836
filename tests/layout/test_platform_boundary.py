"""GTK, WebKitGTK, GIO and GLib stay inside weft/src/gtk/: no C or C++ source elsewhere includes
their headers or names their functions and types.

The benchmarks' baseline programs (bench/*.c) are plain GTK programs on purpose, to compare the
shell against, and are left out."""

import os
import re
import sys
import unittest

from source_tree import source_files

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ALLOWED = os.path.join("weft", "src", "gtk") + os.sep
SKIPPED_TOP = ("bench",)

PLATFORM_USE = re.compile(
    r"#\s*include\s*[<\"](gtk|gdk|gdk-pixbuf|webkit2|webkit|gio|glib|glib-object|gobject|"
    r"libsoup|jsc)[/.-]"
    r"|\b(g|gtk|gdk|webkit|soup|jsc)_[a-z0-9_]+\s*\("
    r"|\b(Gtk|Gdk|WebKit|Soup)[A-Z]\w*"
    r"|\b(GObject|GError|GBytes|GVariant|GMainContext|GMainLoop|GInputStream|gboolean|gpointer|"
    r"gchar|gsize|gssize|gint|guint)\b"
)


def sources():
    return (path for path in source_files(ROOT, skipped_tops=SKIPPED_TOP)
            if not path.startswith(ALLOWED))


def code_of(line):
    """The line without a trailing // comment: prose may name the platform."""
    return line.split("//", 1)[0]


def uses(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            if PLATFORM_USE.search(code_of(line)):
                yield f"{path}:{number}: {line.strip()}"


class PlatformBoundary(unittest.TestCase):
    def test_the_pattern_catches_what_it_is_for(self):
        for line in ('#include <gtk/gtk.h>', '#include <glib-object.h>', 'g_idle_add(f, d);',
                     'GtkWidget* w;', 'webkit_web_view_load_uri(v, u);', 'gpointer data;'):
            self.assertRegex(line, PLATFORM_USE)
        for line in ('#include "weft/app.hpp"', 'std::string msg;', 'big_number(3);',
                     'bool autofill = true; // WebKitGTK has no autofill'):
            self.assertNotRegex(code_of(line), PLATFORM_USE)

    def test_no_platform_code_outside_the_gtk_backend(self):
        found = [use for path in sources() for use in uses(path)]
        self.assertEqual(found, [], "platform code outside weft/src/gtk/:\n" + "\n".join(found))


if __name__ == "__main__":
    sys.exit(unittest.main())
