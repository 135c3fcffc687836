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


class UrlHandler:
    def __init__(self, desk):
        self.record = os.path.join(desk.home, "opened-urls.txt")
        script = os.path.join(desk.home, "record_url.py")
        with open(script, "w") as f:
            f.write(RECORDER)

        applications = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        mime_types = "".join(f"x-scheme-handler/{scheme};" for scheme in SCHEMES)
        with open(os.path.join(applications, DESKTOP_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
                    f"Exec={sys.executable} {script} {self.record} %u\n"
                    f"MimeType={mime_types}\n")

        config = desk.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in SCHEMES:
                f.write(f"x-scheme-handler/{scheme}={DESKTOP_ID}\n")

    def urls(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_count(self, count, timeout=15.0):
        """Waits until at least `count` URLs were recorded; returns all of them."""
        wait_until(lambda: len(self.urls()) >= count, timeout,
                   what=f"the URL handler to record {count} URLs", seen=self.urls)
        return self.urls()
