"""A default URL handler for the test desktop.

Registered through the XDG MIME associations of the session's private XDG folders as the
handler of http, https, mailto and tel URLs, it records every URL it is started with, so a test
can see what the program handed to the default browser or mail client.

    with DesktopSession() as desk:
        handler = UrlHandler(desk)
        ...
        handler.wait_for_count(2)  # ['https://...', 'mailto:...']
"""

import os
import sys

from .waiting import wait_until

RECORDER = """import sys
with open(sys.argv[1], "a", encoding="utf-8") as record:
    record.write(sys.argv[2] + "\\n")
"""

DESKTOP_ID = "tevlora-test-url-recorder.desktop"
SCHEMES = ("http", "https", "mailto", "tel")


class Recorder:
    """A default application for `mime_types`, registered as `desktop_id` in the session's
    private XDG folders, that records each argument it is started with in `desk.home`/`record`."""

    def __init__(self, desk, mime_types, desktop_id, record, name="Recorder"):
        self.record = os.path.join(desk.home, record)
        if os.path.exists(self.record):
            os.remove(self.record)
        script = os.path.join(desk.home, "record_" + os.path.splitext(record)[0] + ".py")
        with open(script, "w") as f:
            f.write(RECORDER)

        applications = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, desktop_id), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName={name}\nNoDisplay=true\n"
                    f"Exec={sys.executable} {script} {self.record} %u\n"
                    f"MimeType={''.join(t + ';' for t in mime_types)}\n")

        config = desk.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            f.writelines(f"{t}={desktop_id}\n" for t in mime_types)

    def recorded(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_count(self, count, timeout=15.0):
        """Waits until at least `count` were recorded; returns all of them."""
        wait_until(lambda: len(self.recorded()) >= count, timeout,
                   what=f"the {os.path.basename(self.record)} recorder to record {count}",
                   seen=self.recorded)
        return self.recorded()


class UrlHandler(Recorder):
    def __init__(self, desk):
        super().__init__(desk, [f"x-scheme-handler/{scheme}" for scheme in SCHEMES],
                         DESKTOP_ID, "opened-urls.txt", name="URL recorder")

    def urls(self):
        return self.recorded()
