"""A window to drag files from, for the drop tests. Run with the system python, which has GTK:

    /usr/bin/python3 drag_source.py TITLE URI...

Pressing the main button anywhere in the window and moving starts a drag that offers the URIs
as text/uri-list, for a copy. The program prints a line as the drag starts ("drag-begin"), as a
target asks for the data ("data-get TARGET") and as the drag ends ("drag-end ACTION", the GDK
action the target took, 0 when it refused), so a test can tell what the target did. It also
prints "motion X Y" as the pointer moves over it (X, Y in the window), so that a test on a
desktop that does not say where windows are (Wayland) can find it with the pointer.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    title, uris = sys.argv[1], sys.argv[2:]
    window = Gtk.Window(title=title)
    window.set_default_size(300, 200)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                         [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)

    def give(_widget, _context, data, _info, _time):
        print("data-get", data.get_target().name(), flush=True)
        data.set_uris(uris)

    def began(_widget, _context):
        print("drag-begin", flush=True)

    def ended(_widget, context):
        print("drag-end", int(context.get_selected_action()), flush=True)

    def moved(_widget, event):
        print("motion", int(event.x), int(event.y), flush=True)

    area.add_events(Gdk.EventMask.POINTER_MOTION_MASK)
    area.connect("motion-notify-event", moved)
    area.connect("drag-data-get", give)
    area.connect("drag-begin", began)
    area.connect("drag-end", ended)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
