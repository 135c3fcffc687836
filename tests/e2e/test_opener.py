"""Weft's link-opening service against the real desktop: GIO's default handlers from the XDG MIME
associations of a private session, and the file manager on the session bus.

The probe program (tests/programs/opener_probe.cpp) starts the shell with the service and
prints one line per request; recording handlers stand in for the mail client and the folder
viewer, and a stand-in service owns org.freedesktop.FileManager1 where a test needs one.
"""

import os
import pathlib
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import url_handler  # noqa: E402
from harness.e2e import EndToEnd, main, program  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402

PROBE = program("weft_opener_probe")

DESKTOP_ID = "weft-test-opened-recorder.desktop"


class Recorder(url_handler.Recorder):
    """A default handler for the given MIME types that records what it is started with."""

    def __init__(self, desk, mime_types):
        super().__init__(desk, mime_types, DESKTOP_ID, "opened.txt")

    def opened(self, wait_for=0, timeout=10.0):
        """What the handler was started with, once it has been `wait_for` times."""
        return self.wait_for_count(wait_for, timeout)


class Opener(EndToEnd):
    x11 = True

    def setUp(self):
        self.desktop()
        self.folder = os.path.join(self.desk.home, "exports")
        os.makedirs(self.folder)
        self.item = os.path.join(self.folder, "月报 2024.csv")
        with open(self.item, "w") as f:
            f.write("x")

    def probe(self, *requests):
        argv = [PROBE]
        for verb, argument in requests:
            argv += [verb, argument]
        return self.desk.run(argv, timeout=30).splitlines()

    def test_reveal_asks_the_file_manager_to_show_the_item(self):
        recorder = Recorder(self.desk, ["inode/directory"])
        with FileManager(self.desk) as manager:
            self.assertEqual(self.probe(("reveal", self.item), ("wait", "1000")), ["ok"])
            self.assertEqual(manager.shown(), [pathlib.Path(self.item).as_uri()])
        time.sleep(0.5)
        self.assertEqual(recorder.opened(), [])

    def test_reveal_without_a_file_manager_opens_the_folder_that_holds_the_item(self):
        recorder = Recorder(self.desk, ["inode/directory"])
        outcome = self.probe(("reveal", self.item), ("reveal", "exports/月报 2024.csv"),
                             ("reveal", os.path.join(self.folder, "missing.csv")),
                             ("wait", "1000"))
        self.assertEqual(outcome[0], "ok")
        self.assertTrue(outcome[1].startswith("error: not an absolute path"), outcome[1])
        self.assertTrue(outcome[2].startswith("error: no such file or folder"), outcome[2])
        # GIO hands a local folder to a "%u" handler as its path.
        self.assertEqual(recorder.opened(wait_for=1), [self.folder])

    def test_open_url_hands_the_exact_url_to_the_default_handler_of_its_scheme(self):
        recorder = Recorder(self.desk, ["x-scheme-handler/mailto"])
        mail = "mailto:shop@example.com?subject=%E8%AE%A2%E5%8D%95&body=a+b"
        outcome = self.probe(("open", mail), ("open", "weft-test-unhandled:item"),
                             ("open", "--help"))
        self.assertEqual(outcome[0], "ok")
        self.assertTrue(outcome[1].startswith("error: "), outcome[1])  # no handler for that scheme
        self.assertTrue(outcome[2].startswith("error: not an absolute URL"), outcome[2])
        self.assertEqual(recorder.opened(wait_for=1), [mail])
        time.sleep(0.5)
        self.assertEqual(recorder.opened(), [mail])


if __name__ == "__main__":
    main()
