"""The base of the end-to-end test classes (tests/e2e/): their desktops, stand-in servers and
runs of the program, each ended by the test's own clean-up (unittest's addCleanup), in the
reverse order of their start.

    import os
    import sys

    sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
    from harness.e2e import EXE, EndToEnd, main  # noqa: E402

    class MainWindow(EndToEnd):
        def test_the_window_opens(self):
            desk = self.desktop()            # TEVLORA_DESKTOP's kind; x11=True for X11 only
            site = self.admin_site()         # the stand-in site on the build's admin port
            proc = self.launch(desk, [EXE])  # ended, if it still runs, after the test
            window = desk.wait_for_window("Tevlora")
            ...

    if __name__ == "__main__":
        main()

A class whose tests read the accessibility tree sets `one_desktop = True`: its tests then share
`self.desk`, the one desktop of the test process, with `self.a11y`. (AT-SPI binds a process to
the first desktop it reads; every class of a module that sets it gets the same desktop.)

Importing this module runs the test again under the system interpreter when this one lacks the
GObject bindings (Debian's python3-gi), which AT-SPI, the Wayland desktop and the D-Bus
stand-ins need.
"""

import contextlib
import faulthandler
import functools
import os
import sys
import unittest

from .waiting import wait_until

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import gi  # noqa: F401
except ImportError:
    os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])

from . import pki  # noqa: E402
from . import settings as build_settings  # noqa: E402
from .accessibility import Accessibility  # noqa: E402
from .admin_site import AdminSite  # noqa: E402
from .desktop import DesktopSession, stop  # noqa: E402
from .desktops import open_desktop  # noqa: E402
from .download_site import DownloadSite, PrivateHome  # noqa: E402
from .update_host import UpdateHost  # noqa: E402

EXE = os.environ.get("TEVLORA_EXE", "")
PROGRAMS = os.environ.get("TEVLORA_PROGRAMS", "")
ARTIFACTS = os.environ.get("TEVLORA_ARTIFACTS", "/tmp")


def program(name):
    """A test program of the build (tests/programs/)."""
    return os.path.join(PROGRAMS, name)


@functools.cache
def settings():
    """The build's compiled-in settings (settings.py)."""
    return build_settings.load()


@contextlib.contextmanager
def running(desk, argv, env=None):
    """A run of a program on the desktop: ended, if it still runs, when the block ends."""
    proc = desk.launch(argv, env)
    try:
        yield proc
    finally:
        stop(proc)
        for pipe in (proc.stdout, proc.stderr):
            if pipe:
                pipe.close()


@contextlib.contextmanager
def announced(session):
    """A desktop session, entered; its name goes to standard error (on which desktop and
    compositor a run was made)."""
    with session as desk:
        print("desktop:", desk.name, file=sys.stderr)
        yield desk


_shared = {}


def new_desktop(x11=False, **options):
    """A desktop session, not yet entered: TEVLORA_DESKTOP's kind, or with `x11` Xvfb and
    openbox whatever TEVLORA_DESKTOP says; `options` as the session takes them (scale=2)."""
    return DesktopSession(**options) if x11 else open_desktop(**options)


def shared_desktop(x11=False):
    """The one desktop of this test process, ended after the module's tests."""
    if "desk" not in _shared:
        _shared["desk"] = unittest.enterModuleContext(announced(new_desktop(x11)))
    elif x11 and _shared["desk"].is_wayland:
        raise RuntimeError("this process's one desktop is a Wayland desktop, not X11")
    return _shared["desk"]


def update_host(certs=None):
    """The loopback HTTPS update host on the build's update port, not yet started, with the
    build's test certificate unless `certs` ({"cert", "key"}) are given."""
    certs = certs or pki.ensure(settings()["pki_dir"])
    return UpdateHost(certs["cert"], certs["key"], port=settings()["update_port"])


def accessibility(desk):
    """What the desktop shows, read through AT-SPI: one reader, of one desktop, a process."""
    reader = _shared.get("a11y")
    if reader is None:
        reader = _shared["a11y"] = (desk, Accessibility(desk))
    if reader[0] is not desk:
        raise RuntimeError("this process reads another desktop's accessibility tree already: "
                           "tests that read it share one desktop (one_desktop = True)")
    return reader[1]


class EndToEnd(unittest.TestCase):
    """The base of the end-to-end classes; see the module's text."""

    # True: the class's tests share the process's one desktop, `self.desk` (for `self.a11y`).
    one_desktop = False
    # True: the class's tests drive X11 tools (xdotool, wmctrl, xprop), so their desktops are
    # Xvfb and openbox whatever TEVLORA_DESKTOP says.
    x11 = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.settings = settings()
        cls.port = cls.settings["admin_port"]
        if cls.one_desktop:
            cls.desk = shared_desktop(cls.x11)

    @property
    def a11y(self):
        return accessibility(self.desk)

    # -- what a test starts, and its clean-up ends -------------------------------------------
    def desktop(self, x11=None, **options):
        """A desktop of this test's own, `self.desk`: TEVLORA_DESKTOP's kind, or with `x11`
        (the class's `x11` unless given) Xvfb and openbox whatever TEVLORA_DESKTOP says;
        `options` as the session takes them (scale=2: windows at two device pixels a logical
        one)."""
        self.desk = self.enterContext(
            announced(new_desktop(self.x11 if x11 is None else x11, **options)))
        return self.desk

    def admin_site(self, port=None):
        """The stand-in administration site, on the build's admin port unless `port` is given
        (0: any free port)."""
        return self.enterContext(AdminSite(self.port if port is None else port))

    def download_site(self, page, pages=None):
        """The downloads' stand-in site on the build's admin port (download_site.py)."""
        return self.enterContext(DownloadSite(self.port, page, pages))

    def private_home(self):
        """A HOME and XDG folders for the program's runs of this test (download_site.py)."""
        return self.enterContext(PrivateHome())

    def launch(self, desk, argv=None, env=None):
        """Starts the program (`argv`, the product's by default) on the desktop; the test's
        clean-up ends it if it still runs. A test that runs it in a loop uses `running`."""
        return self.enterContext(running(desk, argv or [EXE], env))

    def start_main_window(self, desk, home=None, title="Tevlora"):
        """Starts the product (with `home`'s HOME and XDG folders, when given) and waits for its
        main window: (the run, the window)."""
        proc = self.launch(desk, [EXE], env=home.env if home else None)
        return proc, desk.wait_for_window(title)

    # -- what tests of the program's own windows do ------------------------------------------
    def press(self, name, roles=("push button",), root=None):
        """Presses a button, read from the accessibility tree by its name, as assistive
        technology does."""
        button = self.a11y.wait_for(lambda n: n.role in roles and n.name == name, root=root,
                                    what=f"the button {name}")
        button.accessible.do_action(0)

    def wait_for_title(self, title, present=True, timeout=10):
        """Waits until a window titled `title` is shown (or, with `present` off, none is)."""
        wait_until(lambda: (title in self.desk.titles()) == present, timeout,
                   what=f"a window titled {title!r}" if present else f"{title!r} to close",
                   seen=self.desk.titles)


def main(hang_report_after=None):
    """Runs the module's tests. With `hang_report_after` seconds, a test that hangs shows every
    thread's stack and ends the run before CTest's time-out ends it without a word."""
    if hang_report_after:
        faulthandler.dump_traceback_later(hang_report_after, exit=True)
    unittest.main(verbosity=2)
