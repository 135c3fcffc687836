"""What a program shows, read through the AT-SPI accessibility tree of a DesktopSession.

The bindings are Debian's python3-gi with the Atspi typelib, which exist for the system
interpreter only. Atspi binds to one accessibility bus per process, so a process reads one
desktop session:

    with DesktopSession() as desk:
        a11y = Accessibility(desk)
        heading = a11y.wait_for(lambda n: n.role == "heading")
        heading.name, heading.box()
"""

import os

from .waiting import wait_until


class Node:
    """One accessible object: its role name, name, text and screen box."""

    def __init__(self, atspi, accessible):
        self._atspi = atspi
        self.accessible = accessible

    @property
    def role(self):
        return self.accessible.get_role_name()

    @property
    def name(self):
        return self.accessible.get_name() or ""

    @property
    def showing(self):
        """Whether the object is shown on the screen now (a hidden widget stays in the tree)."""
        return self.accessible.get_state_set().contains(self._atspi.StateType.SHOWING)

    def children(self):
        count = self.accessible.get_child_count()
        return [Node(self._atspi, self.accessible.get_child_at_index(i)) for i in range(count)]

    def text(self):
        """The object's own text (a paragraph's content), or "" when it has none."""
        if "Text" not in self.accessible.get_interfaces():
            return ""
        text = self._atspi.Text
        return text.get_text(self.accessible, 0, text.get_character_count(self.accessible))

    def box(self):
        """(x, y, width, height) on the screen."""
        rect = self._atspi.Component.get_extents(self.accessible, self._atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def centre(self):
        x, y, width, height = self.box()
        return x + width // 2, y + height // 2

    def walk(self, depth=0, limit=40):
        yield self
        if depth < limit:
            try:
                children = self.children()
            except Exception:  # a program that ended while the tree was read
                return
            for child in children:
                yield from child.walk(depth + 1, limit)

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


class Accessibility:
    def __init__(self, desk):
        # The desktop's buses; on Wayland there is no X display to find them through.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = desk.env["DBUS_SESSION_BUS_ADDRESS"]
        if "DISPLAY" in desk.env:
            os.environ["DISPLAY"] = desk.env["DISPLAY"]
        else:
            os.environ.pop("DISPLAY", None)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self._atspi = Atspi
        Atspi.init()

    def desktop(self):
        return Node(self._atspi, self._atspi.get_desktop(0))

    def find_all(self, predicate, root=None):
        found = []
        for node in (root or self.desktop()).walk():
            try:
                if predicate(node):
                    found.append(node)
            except Exception:  # an object that went away while walking
                continue
        return found

    def wait_for(self, predicate, timeout=30.0, what="an accessible object", root=None):
        return wait_until(lambda: self.find_all(predicate, root), timeout, 0.2, what)[0]

    def page_point(self, point, title):
        """The screen point of a page's viewport point {"x", "y"}, for a page (document) titled
        `title`: where real input must go to reach it."""
        document = self.wait_for(lambda n: n.role == "document web" and n.name == title,
                                 what=f"the page {title!r}")
        x, y, _, _ = document.box()
        return x + point["x"], y + point["y"]
