"""The desktop an end-to-end test runs on, chosen by TEVLORA_DESKTOP: "x11" (the default: Xvfb
with openbox, desktop.py) or "wayland" (headless mutter, wayland_desktop.py). Both offer the
same interface for what works on both; see desktop.py.

    with open_desktop() as desk:
        print("desktop:", desk.name)
"""

import os

from .desktop import DesktopSession


def desktop_kind():
    kind = os.environ.get("TEVLORA_DESKTOP", "x11")
    if kind not in ("x11", "wayland"):
        raise ValueError(f"TEVLORA_DESKTOP must be x11 or wayland, not {kind!r}")
    return kind


def open_desktop(**options):
    """A desktop session of the chosen kind, not yet entered."""
    if desktop_kind() == "wayland":
        from .wayland_desktop import WaylandSession
        return WaylandSession(**options)
    return DesktopSession(**options)
