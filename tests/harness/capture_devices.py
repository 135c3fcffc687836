"""A camera and a microphone for end-to-end tests: PipeWire sources published by GStreamer.

WebKitGTK finds capture devices through GStreamer's device monitor, whose PipeWire provider
lists the session's PipeWire nodes of class Video/Source and Audio/Source. The desktop session
gets PipeWire and WirePlumber (the Wayland desktop runs them already), and a live test pattern
and a live tone are published as such nodes, named CAMERA and MICROPHONE, the labels a page's
tracks get:

    with CaptureDevices(desk) as devices:
        proc = desk.launch([EXE])
        ...

The nodes, and the daemons started for them, end with the block.
"""

import os
import subprocess

from .processes import end_process
from .waiting import wait_until

CAMERA = "Tevlora-Test-Camera"
MICROPHONE = "Tevlora-Test-Microphone"

# What publishes each device: a live GStreamer source, then its caps.
SOURCES = {
    CAMERA: ("Video/Source", ["videotestsrc", "is-live=true", "!",
                              "video/x-raw,width=320,height=240,framerate=30/1"]),
    MICROPHONE: ("Audio/Source", ["audiotestsrc", "is-live=true", "wave=sine", "!",
                                  "audio/x-raw,rate=48000,channels=1"]),
}


class CaptureDevices:
    """A camera and a microphone on the desktop `desk` (either left out when its flag is off)."""

    def __init__(self, desk, camera=True, microphone=True):
        self._desk = desk
        self.names = [name for name, wanted in ((CAMERA, camera), (MICROPHONE, microphone))
                      if wanted]
        self._procs = []

    def _start(self, argv, log_name):
        with open(os.path.join(self._desk.home, log_name + ".log"), "w") as log:
            proc = subprocess.Popen(argv, env=self._desk.env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT)
        self._procs.append((proc, log_name))
        return proc

    def _nodes(self):
        return subprocess.run(["pw-cli", "ls", "Node"], env=self._desk.env, capture_output=True,
                              text=True, timeout=10).stdout

    def _check_running(self):
        for proc, log_name in self._procs:
            if proc.poll() is not None:
                with open(os.path.join(self._desk.home, log_name + ".log")) as log:
                    raise RuntimeError(f"{log_name} ended with status {proc.returncode}: "
                                       f"{log.read()[-2000:]}")

    def __enter__(self):
        try:
            socket = os.path.join(self._desk.env["XDG_RUNTIME_DIR"], "pipewire-0")
            if not os.path.exists(socket):
                self._start(["pipewire"], "pipewire")
                wait_until(lambda: os.path.exists(socket), 20, what="PipeWire")
                self._start(["wireplumber"], "wireplumber")
            for name in self.names:
                media_class, source = SOURCES[name]
                # gst-launch joins its arguments with spaces, so the values have none.
                self._start(["gst-launch-1.0", "-q", *source, "!", "pipewiresink",
                             "mode=provide", f"stream-properties=props,media.class={media_class},"
                             f"node.name={name},node.description={name}"], name)

            def published():
                self._check_running()
                nodes = self._nodes()
                return all(f'node.name = "{name}"' in nodes for name in self.names)
            wait_until(published, 20, interval=0.2, what="the devices' PipeWire nodes",
                       seen=self._nodes)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for proc, _ in reversed(self._procs):
            end_process(proc)
        self._procs = []
