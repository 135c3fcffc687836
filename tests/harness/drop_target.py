"""A window that takes drops from other programs, for the drag tests. Run with the system python,
which has GTK:

    /usr/bin/python3 drop_target.py TITLE

It accepts a copy of any text, link or URI list dropped on it and prints one line per drop:
"drop TARGET DATA", the target it took and the data as text (a URI list joined with spaces).
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title=sys.argv[1])
    window.set_default_size(300, 200)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drop here"))
    window.add(area)
    area.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    area.drag_dest_add_uri_targets()
    area.drag_dest_add_text_targets()

    def received(_widget, _context, _x, _y, data, _info, _time):
        uris = data.get_uris()
        text = " ".join(uris) if uris else (data.get_text() or "")
        print("drop", data.get_target().name(), text, flush=True)

    area.connect("drag-data-received", received)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
