"""A real Wayland desktop for end-to-end tests: GNOME's compositor, mutter, headless with one
virtual 1920 x 1080 monitor, in a D-Bus session bus of its own, with no X server at all (no
Xwayland): programs run with GDK_BACKEND=wayland and DISPLAY unset, so nothing can fall back to
X11. Where mutter cannot start, weston's headless backend serves instead, without input.

What X tools read is read here through means that work on Wayland:
- windows, their titles, states and sizes through the accessibility tree (AT-SPI);
- real pointer and keyboard input through mutter's remote-desktop interface
  (org.gnome.Mutter.RemoteDesktop), which feeds the compositor's own seat;
- screenshots from the compositor's screen-cast interface (org.gnome.Mutter.ScreenCast), one
  frame of the monitor's PipeWire stream, taken with GStreamer. PipeWire and WirePlumber run in
  the session for it.

    with WaylandSession() as desk:
        proc = desk.launch([exe])
        window = desk.wait_for_window("Tevlora")
        desk.is_maximized(window), desk.window_size(window)
        desk.click(x, y); desk.key("ctrl+f"); desk.type_text("orders")
        desk.screenshot(path)

Run with the system interpreter: it needs python3-gi (Gio, Gdk, Atspi). One process reads one
accessibility bus, so a test process uses one session at a time.
"""

import io
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from .desktop import DesktopSession, wait_until

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SCREEN_CAST = "org.gnome.Mutter.ScreenCast"
BTN_LEFT = 0x110  # linux/input-event-codes.h
MODIFIERS = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
             "super": "Super_L"}
# A line of libwayland's protocol log (WAYLAND_DEBUG=client): "[1234.567]  -> obj@3.req(...)".
PROTOCOL_LINE = re.compile(r"^\[\s*\d+\.\d+\] ")
# GStreamer's plugin registry, shared by the sessions (each has a HOME of its own).
GST_REGISTRY = os.path.join(tempfile.gettempdir(), "tevlora-gst-registry.bin")


class Unsupported(Exception):
    """What this compositor does not offer the tests (weston has no input interface)."""


class WaylandSession(DesktopSession):
    is_wayland = True
    # Reading the accessibility tree takes longer than asking the X server.
    window_poll_interval = 0.2

    def __init__(self, width=1920, height=1080, home=None, compositor=None, scale=1):
        super().__init__(width, height, home, scale)
        # "mutter", "weston", or None: mutter when it is installed and starts, weston otherwise.
        self._compositor = compositor or os.environ.get("TEVLORA_WAYLAND_COMPOSITOR")
        self.name = "Wayland"
        self._bus = None
        self._session = None
        self._stream = None
        self._node = None
        self._launched = []
        self.a11y = None

    # -- lifecycle ---------------------------------------------------------------------------
    def _start_display(self):
        for key in ("DISPLAY", "GDK_BACKEND", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.socket = f"tevlora-wayland-{os.getpid()}-{id(self) & 0xFFFF:x}"
        self.env.update(GDK_BACKEND="wayland", WAYLAND_DISPLAY=self.socket,
                        XDG_SESSION_TYPE="wayland", GST_REGISTRY_1_0=GST_REGISTRY)
        self._start_dbus()
        choice = self._compositor
        if choice in (None, "mutter") and shutil.which("mutter"):
            try:
                self._start_mutter()
            except (RuntimeError, TimeoutError):
                if choice == "mutter":
                    raise
                self._stop_started()
                self._start_dbus()
                self._start_weston()
        else:
            self._start_weston()
        from .accessibility import Accessibility
        self.a11y = Accessibility(self)

    def _stop_started(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self._procs = []

    def _socket_ready(self):
        return os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], self.socket))

    def _start_mutter(self):
        width, height = self.size
        self._log = open(os.path.join(self.home, "compositor.log"), "w")
        if self.scale != 1:
            # Logical pixels for the monitor's layout, so that a scale of 2 halves its size.
            subprocess.run(["gsettings", "set", "org.gnome.mutter", "experimental-features",
                            "['scale-monitor-framebuffer']"], env=self.env, check=True,
                           capture_output=True, timeout=20)
        proc = self.display_server = self._start(
            ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
             f"{width}x{height}", "--wayland-display", self.socket],
            stdout=self._log, stderr=subprocess.STDOUT)
        # PipeWire carries the screen-cast streams; WirePlumber links a reader to them.
        self._start(["pipewire"])
        wait_until(lambda: os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"],
                                                       "pipewire-0")), 20, what="PipeWire")
        self._start(["wireplumber"])

        def up():
            if proc.poll() is not None:
                raise RuntimeError(f"mutter ended with status {proc.returncode}")
            return self._socket_ready() and self._has_name(REMOTE_DESKTOP)
        wait_until(up, 30, interval=0.2, what="mutter")
        self.compositor = "mutter " + self._version(["mutter", "--version"])
        self.name = f"Wayland ({self.compositor}, headless)"
        if self.scale != 1:
            self._apply_scale()
            self.name = f"Wayland ({self.compositor}, headless, scale {self.scale})"
        self._start_remote_desktop()

    def _apply_scale(self):
        """Gives the virtual monitor the session's scale, through mutter's display settings."""
        from gi.repository import GLib
        config = "org.gnome.Mutter.DisplayConfig"
        path = "/org/gnome/Mutter/DisplayConfig"
        serial, monitors, _, _ = self._call(config, path, config, "GetCurrentState", None,
                                            "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
        (connector, *_), modes, _ = monitors[0]
        mode = next(m[0] for m in modes if m[6].get("is-current"))
        self._call(config, path, config, "ApplyMonitorsConfig", GLib.Variant(
            "(uua(iiduba(ssa{sv}))a{sv})",
            (serial, 1, [(0, 0, float(self.scale), 0, True, [(connector, mode, {})])], {})))

    def _start_weston(self):
        width, height = self.size
        self._log = open(os.path.join(self.home, "compositor.log"), "w")
        proc = self.display_server = self._start(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket}",
             f"--width={width}", f"--height={height}", f"--scale={self.scale}", "--idle-time=0"],
            stdout=self._log, stderr=subprocess.STDOUT)

        def up():
            if proc.poll() is not None:
                raise RuntimeError(f"weston ended with status {proc.returncode}")
            return self._socket_ready()
        wait_until(up, 30, interval=0.2, what="weston")
        self.compositor = "weston " + self._version(["weston", "--version"])
        self.name = f"Wayland ({self.compositor}, headless)"

    @staticmethod
    def _version(argv):
        try:
            out = subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
        except (OSError, subprocess.TimeoutExpired):
            return "?"
        return out.strip().split()[-1] if out.strip() else "?"

    def __exit__(self, *exc):
        if self._session:
            try:
                self._call(REMOTE_DESKTOP, self._session, REMOTE_DESKTOP + ".Session", "Stop")
            except Exception:  # the compositor may be gone already
                pass
        super().__exit__(*exc)
        if getattr(self, "_log", None):
            self._log.close()

    # -- processes ---------------------------------------------------------------------------
    def launch(self, argv, env=None):
        """Starts a program with libwayland's protocol log on, which is what the compositor is
        asked for (the window's size limits, for one). The log is kept apart: the process's
        `stderr.read()` gives the rest of its standard error, and `protocol` the log's lines."""
        proc = super().launch(argv, dict(env or {}, WAYLAND_DEBUG="client"))
        proc.protocol = []
        self._launched.append(proc)
        rest = []
        pipe = proc.stderr

        def drain():
            for line in pipe:
                (proc.protocol if PROTOCOL_LINE.match(line) else rest).append(line)
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()

        class Rest(io.StringIO):
            def read(self, *args):
                reader.join()
                return "".join(rest)
        proc.stderr = Rest()
        return proc

    @staticmethod
    def _requests(proc, title, request):
        """The arguments of every `request` that the program `proc` sent for its toplevel
        window titled `title`, in order, as text."""
        toplevel, found = None, []
        for line in list(proc.protocol):
            titled = re.search(r"-> (xdg_toplevel@\d+)\.set_title\(\"(.*)\"\)", line)
            if titled:
                toplevel = titled.group(1) if titled.group(2) == title else toplevel
            sent = re.search(r"-> (xdg_toplevel@\d+)\." + request + r"\((.*)\)$", line)
            if sent and toplevel and sent.group(1) == toplevel:
                found.append(sent.group(2))
        return found

    def _shown_titles(self, pid):
        """The titles of the top-level windows that the launched program `pid` has shown and
        not taken down (GTK gives a window its xdg_toplevel when it shows it), or None."""
        for proc in self._launched:
            if proc.pid != pid:
                continue
            alive = {}
            for line in list(proc.protocol):
                made = re.search(r"get_toplevel\(new id (xdg_toplevel@\d+)\)", line)
                if made:
                    alive[made.group(1)] = ""
                titled = re.search(r"-> (xdg_toplevel@\d+)\.set_title\(\"(.*)\"\)", line)
                if titled and titled.group(1) in alive:
                    alive[titled.group(1)] = titled.group(2)
                gone = re.search(r"-> (xdg_toplevel@\d+)\.destroy\(\)", line)
                if gone:
                    alive.pop(gone.group(1), None)
            return list(alive.values())
        return None

    def min_size(self, window, proc):
        """The minimum size that the program `proc` asked the compositor for `window`
        (xdg_toplevel.set_min_size, the last one sent for a toplevel of its title), or None."""
        sizes = self._requests(proc, window.name, "set_min_size")
        return tuple(int(v) for v in sizes[-1].split(", ")) if sizes else None

    def application_ids(self, window, proc):
        """The application ids that the program gave `window` (xdg_toplevel.set_app_id)."""
        return [value.strip('"') for value in self._requests(proc, window.name, "set_app_id")]

    # -- D-Bus -------------------------------------------------------------------------------
    def _connection(self):
        if self._bus is None:
            from gi.repository import Gio
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self._bus

    def _call(self, name, path, interface, method, args=None, reply=None, timeout=10.0):
        from gi.repository import GLib
        out = self._connection().call_sync(
            name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
            0, int(timeout * 1000), None)
        return out.unpack() if out is not None else None

    def _has_name(self, name):
        from gi.repository import GLib
        return self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def _start_remote_desktop(self):
        """A remote-desktop session with a screen-cast stream of the monitor: the stream gives
        absolute pointer positions their frame of reference, and the screenshots."""
        from gi.repository import GLib
        self._session = self._call(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop",
                                   REMOTE_DESKTOP, "CreateSession", None, "(o)")[0]
        session_id = self._call(REMOTE_DESKTOP, self._session, "org.freedesktop.DBus.Properties",
                                "Get", GLib.Variant("(ss)", (REMOTE_DESKTOP + ".Session",
                                                             "SessionId")), "(v)")[0]
        cast = self._call(SCREEN_CAST, "/org/gnome/Mutter/ScreenCast", SCREEN_CAST,
                          "CreateSession", GLib.Variant("(a{sv})", ({
                              "remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                          "(o)")[0]
        # The primary monitor, without the pointer drawn in.
        self._stream = self._call(SCREEN_CAST, cast, SCREEN_CAST + ".Session", "RecordMonitor",
                                  GLib.Variant("(sa{sv})", ("", {"cursor-mode":
                                                                 GLib.Variant("u", 0)})),
                                  "(o)")[0]
        nodes = []
        self._connection().signal_subscribe(
            None, SCREEN_CAST + ".Stream", "PipeWireStreamAdded", self._stream, None, 0,
            lambda *args: nodes.append(args[5].unpack()[0]))
        self._call(REMOTE_DESKTOP, self._session, REMOTE_DESKTOP + ".Session", "Start")
        context = GLib.MainContext.default()

        def added():
            while context.pending():
                context.iteration(False)
            return nodes
        self._node = wait_until(added, 20, interval=0.05, what="the screen-cast stream")[0]
        # The session's keyboard and pointer join the seat with their first event; until then
        # no window has the keyboard focus, and GTK counts none as active.
        shift = self._keysym("shift")
        self._keysym_state(shift, True)
        self._keysym_state(shift, False)
        self.pointer_move(self.size[0] - 1, self.size[1] - 1)

    def _input(self, method, signature, *args):
        if not self._session:
            raise Unsupported(f"{self.compositor} offers the tests no input interface")
        from gi.repository import GLib
        # Mutter 43 stalls after a drop that injected input ended (9 s seen on an idle machine,
        # up to about 20 s on a loaded one), and answers the next input only then.
        self._call(REMOTE_DESKTOP, self._session, REMOTE_DESKTOP + ".Session", method,
                   GLib.Variant(signature, args), timeout=60.0)

    # -- input -------------------------------------------------------------------------------
    def pointer_move(self, x, y):
        self._input("NotifyPointerMotionAbsolute", "(sdd)", self._stream, float(x), float(y))

    def pointer_button(self, pressed, button=1):
        code = {1: BTN_LEFT, 2: BTN_LEFT + 2, 3: BTN_LEFT + 1}[button]
        self._input("NotifyPointerButton", "(ib)", code, bool(pressed))

    def click(self, x, y):
        self.pointer_move(x, y)
        time.sleep(0.05)
        self.pointer_button(True)
        time.sleep(0.05)
        self.pointer_button(False)
        time.sleep(0.05)

    @staticmethod
    def _keysym(name):
        import gi
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        name = MODIFIERS.get(name.lower(), name)
        if len(name) == 1:
            return Gdk.unicode_to_keyval(ord(name))
        keysym = Gdk.keyval_from_name(name)
        if not keysym or keysym == 0xFFFFFF:
            raise ValueError(f"no key named {name!r}")
        return keysym

    def _keysym_state(self, keysym, pressed):
        self._input("NotifyKeyboardKeysym", "(ub)", keysym, bool(pressed))

    def key(self, combination):
        """Presses and releases a key combination in xdotool's spelling ("ctrl+shift+r")."""
        keys = [self._keysym(part) for part in combination.split("+")]
        for keysym in keys:
            self._keysym_state(keysym, True)
            time.sleep(0.02)
        for keysym in reversed(keys):
            self._keysym_state(keysym, False)
            time.sleep(0.02)

    def key_state(self, name, pressed):
        """Presses (or releases) one key and leaves it so; GTK repeats a held key itself."""
        self._keysym_state(self._keysym(name), pressed)

    def type_text(self, text):
        for char in text:
            keysym = self._keysym(char)
            self._keysym_state(keysym, True)
            self._keysym_state(keysym, False)
            time.sleep(0.03)

    # -- windows -----------------------------------------------------------------------------
    def client_windows(self):
        """The programs' shown top-level windows, as the accessibility tree has them:
        [(accessible node, title)]."""
        states = self.a11y._atspi.StateType
        found = []
        try:
            applications = self.a11y.desktop().children()
        except Exception:
            return found
        for application in applications:
            try:
                tops = application.children()
                shown = self._shown_titles(application.accessible.get_process_id())
            except Exception:
                continue
            windows = []
            for top in tops:
                try:
                    if top.role not in ("frame", "dialog", "alert", "file chooser"):
                        continue
                    if not top.accessible.get_state_set().contains(states.SHOWING):
                        continue
                    windows.append([top, top.name])
                except Exception:  # a window that went away while it was read
                    continue
            # A message dialog is named for its kind ("Information"), not by its title: it
            # takes the one title of the program's shown windows that no other window has.
            if shown is not None:
                untitled = [w for w in windows if w[1] not in shown]
                left = [t for t in shown if t not in [w[1] for w in windows]]
                if len(untitled) == 1 and len(left) == 1:
                    untitled[0][1] = left[0]
            found.extend((top, title) for top, title in windows)
        return found

    def window_box(self, window):
        """The window's (x, y, width, height) as the accessibility tree reports it. A Wayland
        client is not told where its windows are, so x and y are only known for a window that
        fills the screen (at 0, 0)."""
        return window.box()

    def window_size(self, window):
        """The size of the window's content: GTK draws its own title bar (and, unless the
        window fills the screen, a shadow) on Wayland, and the content is the window's largest
        child; hidden children (an empty download shelf, a closed pop-over) have no area."""
        sizes = [tuple(child.box()[2:]) for child in window.children()]
        sizes = [size for size in sizes if size[0] > 1 and size[1] > 1]
        if not sizes:
            return tuple(window.box()[2:])
        return max(sizes, key=lambda size: size[0] * size[1])

    def is_maximized(self, window):
        # A maximized window fills the monitor's work area: headless mutter has no panels. The
        # tree has logical pixels.
        width, height = self.size
        return tuple(window.box()[2:]) == (width // self.scale, height // self.scale)

    def restore_size(self, window):
        """Restores a maximized window as the user would: the compositor's unmaximize key."""
        self.activate(window)
        self.key("alt+F5")

    def is_active(self, window):
        # A node read afresh: the bindings keep the states of one they have read before.
        active = self.a11y._atspi.StateType.ACTIVE
        for node, _ in self.client_windows():
            try:
                if (node.accessible == window.accessible
                        and node.accessible.get_state_set().contains(active)):
                    return True
            except Exception:  # a window that went away while it was read
                continue
        return False

    def activate(self, window):
        """Gives the window the focus as a user would: a click on a corner of it that a dialog
        centred on it leaves free. Only windows at a known place (filling the screen) can be
        clicked; others are expected to have the focus already."""
        if self.is_active(window):
            return
        x, y, width, height = window.box()
        if (width, height) == self.size:
            self.click(x + width // 4, y + 12)  # its title bar
        wait_until(lambda: self.is_active(window), 10, what="the window to take the focus")

    def close(self, window):
        """Closes a window as a user would: the compositor's close key (Alt+F4) on it."""
        self.activate(window)
        self.key("alt+F4")

    # -- screenshots -------------------------------------------------------------------------
    def screenshot(self, path):
        """One frame of the monitor's screen-cast stream, as PNG."""
        if self._node is None:
            raise Unsupported(f"{self.compositor} offers the tests no screenshot interface")
        done = subprocess.run(
            ["gst-launch-1.0", "-q", "pipewiresrc", f"path={self._node}", "num-buffers=1",
             "!", "videoconvert", "!", "pngenc", "!", "filesink", f"location={path}"],
            env=self.env, capture_output=True, text=True, timeout=60)
        if done.returncode != 0 or not os.path.exists(path):
            raise RuntimeError(f"the screenshot failed: {done.stderr.strip()}")
        return path
