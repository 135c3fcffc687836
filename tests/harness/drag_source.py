"""A window to drag files from, for the drop tests. Run with the system python, which has GTK:

    /usr/bin/python3 drag_source.py TITLE [--text TEXT] URI...

Pressing the main button anywhere in the window and moving starts a drag that offers the URIs
as text/uri-list (when there are any) and TEXT as plain text (with --text), for a copy. The program prints a line as the drag starts ("drag-begin"), as a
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
    title, uris, text = sys.argv[1], sys.argv[2:], None
    if uris[:1] == ["--text"]:
        text, uris = uris[1], uris[2:]
    window = Gtk.Window(title=title)
    window.set_default_size(300, 200)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    targets = Gtk.TargetList.new([])
    if uris:
        targets.add_uri_targets(0)
    if text is not None:
        targets.add_text_targets(1)
    area.drag_source_set_target_list(targets)

    def give(_widget, _context, data, info, _time):
        print("data-get", data.get_target().name(), flush=True)
        if info == 0:
            data.set_uris(uris)
        else:
            data.set_text(text, -1)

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
