"""A real X desktop for end-to-end tests: Xvfb, the openbox window manager and a D-Bus session
bus, with a private HOME and XDG folders so that every session starts with no browsing data.

    with DesktopSession() as desk:
        proc = desk.launch([exe])
        win = desk.wait_for_window("Tevlora")
        desk.net_wm_state(win)  # ['_NET_WM_STATE_MAXIMIZED_VERT', ...]

Besides the X tools' readings, a session offers what tests need on every desktop (the Wayland
desktop in wayland_desktop.py offers the same): `name`, `wait_for_window`, `titles`,
`is_maximized`, `window_size`, `close`, `screenshot`, and real input: `click`, `key`, `type_text`,
`pointer_move`, `pointer_button`. Windows are whatever `wait_for_window` returns.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile

from .processes import end_process
from .waiting import wait_until  # noqa: F401  (tests import it from here too)


class DesktopSession:
    name = "X11 (Xvfb + openbox)"
    is_wayland = False
    window_poll_interval = 0.1

    def __init__(self, width=1920, height=1080, home=None, scale=1):
        self.size = (width, height)
        # Device pixels per logical pixel of the programs' windows.
        self.scale = scale
        self._home = home
        self._owned_home = home is None
        self._procs = []

    # -- lifecycle ---------------------------------------------------------------------------
    def __enter__(self):
        self.home = self._home or tempfile.mkdtemp(prefix="tevlora-home-")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("DISPLAY", "DBUS_", "XDG_", "WAYLAND"))
        }
        self.env.update(
            HOME=self.home,
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_RUNTIME_DIR=runtime,
            LANG="C.UTF-8",
        )
        try:
            self._start_display()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_display(self):
        self.env["GDK_BACKEND"] = "x11"
        if self.scale != 1:
            self.env["GDK_SCALE"] = str(self.scale)
        self._start_xvfb()
        self._start_dbus()
        self._start(["openbox", "--sm-disable"])
        wait_until(self._wm_running, 10, what="openbox")

    def __exit__(self, *exc):
        for proc in reversed(self._procs):
            end_process(proc)
        if self._owned_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def _start(self, argv, **kwargs):
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self._procs.append(proc)
        return proc

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        width, height = self.size
        self.display_server = self._start(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display

    def _start_dbus(self):
        proc = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = proc.stdout.readline().strip()

    def _wm_running(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    # -- processes ---------------------------------------------------------------------------
    def end_display(self):
        """Ends the display server (the X server; on Wayland the compositor) as the end of a
        session does, leaving the session's D-Bus bus. The desktop shows nothing after this."""
        self.display_server.kill()
        self.display_server.wait()

    def run(self, argv, check=True, timeout=20):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{argv} failed: {done.stderr}")
        return done.stdout

    def launch(self, argv, env=None):
        """Starts a program on this desktop; its standard error is captured."""
        full_env = dict(self.env, **(env or {}))
        proc = subprocess.Popen(argv, env=full_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
        self._procs.append(proc)
        return proc

    # -- windows -----------------------------------------------------------------------------
    def client_windows(self):
        """Top-level windows managed by the window manager: [(id, title)]."""
        out = self.run(["wmctrl", "-l"], check=False)
        windows = []
        for line in out.splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                windows.append((int(parts[0], 16), parts[3] if len(parts) > 3 else ""))
        return windows

    def wait_for_window(self, title, timeout=30):
        """The first shown window titled `title`, once there is one."""
        def find():
            for window, window_title in self.client_windows():
                if window_title == title:
                    return window
            return None
        return wait_until(find, timeout, self.window_poll_interval,
                          what=f"a window titled {title!r}", seen=self.titles)

    def xprop(self, window_id, prop):
        return self.run(["xprop", "-id", hex(window_id), prop], check=False)

    def net_wm_state(self, window_id):
        return re.findall(r"_NET_WM_STATE_[A-Z_]+", self.xprop(window_id, "_NET_WM_STATE"))

    def net_wm_icon(self, window_id):
        """The first image of the window's _NET_WM_ICON as (width, height, RGBA bytes), or None."""
        out = self.run(["xprop", "-id", hex(window_id), "-notype", "-f", "_NET_WM_ICON", "32c",
                        "=$0+", "_NET_WM_ICON"], check=False)
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
        if len(values) < 2:
            return None
        width, height = values[:2]
        rgba = bytearray()
        for argb in values[2 : 2 + width * height]:
            rgba += bytes(((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24))
        return width, height, bytes(rgba)

    def min_size_hint(self, window_id):
        match = re.search(r"program specified minimum size: (\d+) by (\d+)",
                          self.xprop(window_id, "WM_NORMAL_HINTS"))
        return (int(match.group(1)), int(match.group(2))) if match else None

    def geometry(self, window_id):
        out = self.run(["xwininfo", "-id", hex(window_id)])
        width = int(re.search(r"Width: (\d+)", out).group(1))
        height = int(re.search(r"Height: (\d+)", out).group(1))
        return width, height

    def wm_class(self, window_id):
        return re.findall(r'"([^"]*)"', self.xprop(window_id, "WM_CLASS"))

    def restore(self, window_id):
        self.run(["wmctrl", "-i", "-r", hex(window_id), "-b", "remove,maximized_vert,maximized_horz"])

    def close(self, window_id):
        """Closes a window as a user would, through the window manager."""
        self.run(["wmctrl", "-i", "-c", hex(window_id)])

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    def click_in(self, window_id, point, button=1, modifier=None):
        """A click at a point {"x", "y"} of the window's content (where a page that fills it
        reports its elements), with a modifier key held if given."""
        argv = ["xdotool"]
        if modifier:
            argv += ["keydown", modifier]
        argv += ["mousemove", "--window", str(window_id), str(point["x"]), str(point["y"]),
                 "click", str(button)]
        if modifier:
            argv += ["keyup", modifier]
        self.run(argv)

    # -- what every desktop offers ---------------------------------------------------------------
    def artifact(self, folder, name):
        """Where a screenshot called `name` goes: "<name>.png" on X11, "<name>_wayland.png" on
        Wayland, so that the two runs of a test keep both."""
        return os.path.join(folder, name + ("_wayland" if self.is_wayland else "") + ".png")

    def titles(self):
        return [title for _, title in self.client_windows()]

    def is_maximized(self, window_id):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(
            self.net_wm_state(window_id))

    def window_size(self, window_id):
        return self.geometry(window_id)

    def min_size(self, window_id, proc=None):
        """The minimum size the program asked the window manager for."""
        return self.min_size_hint(window_id)

    def application_ids(self, window_id, proc=None):
        """What names the program to the desktop: WM_CLASS on X11."""
        return self.wm_class(window_id)

    def restore_size(self, window_id):
        """Restores a maximized window as the user would (the window manager's restore)."""
        self.restore(window_id)

    def activate(self, window_id):
        self.run(["xdotool", "windowactivate", "--sync", str(window_id)], check=False)

    def pointer_move(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def pointer_button(self, pressed, button=1):
        self.run(["xdotool", "mousedown" if pressed else "mouseup", str(button)])

    def click(self, x, y):
        """A click of the main button at (x, y) on the screen."""
        self.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def key(self, combination):
        """Presses and releases a key combination in xdotool's spelling ("ctrl+shift+r")."""
        self.run(["xdotool", "key", "--clearmodifiers", combination])

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])

    def key_state(self, name, pressed):
        """Presses (or releases) one key and leaves it so: a held key repeats as the display's
        key repeat says."""
        self.run(["xdotool", "keydown" if pressed else "keyup", name])


def stop(proc, timeout=10):
    """Ends a launched program if it still runs; returns its exit status."""
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return proc.returncode
