"""Fatal start-up errors end the process with status 101 and a line on standard error, before
anything is shown, and before the update host is asked anything."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import pki  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, program, running  # noqa: E402
from harness.update_host import UpdateHost  # noqa: E402


class FatalStartup(EndToEnd):
    x11 = True
    def test_broken_definitions_end_with_101_show_nothing_and_ask_the_update_host_nothing(self):
        cases = [
            ("tevlora_broken_definition",
             "error while creating the application definition: invalid version text: "
             "leading zero in major version number\n"),
            ("tevlora_no_main_window", "missing main window configuration\n"),
        ]
        certs = pki.ensure(self.settings["pki_dir"])
        host = UpdateHost(certs["cert"], certs["key"], port=self.settings["update_port"]).start()
        self.addCleanup(host.stop)
        desk = self.desktop()
        for name, message in cases:
            with self.subTest(program=name), running(desk, [program(name)]) as proc:
                self.assertEqual(proc.wait(20), 101)
                self.assertEqual(proc.stderr.read(), message)
                time.sleep(0.5)
                self.assertEqual(desk.client_windows(), [])
                self.assertEqual(host.connections(), [])

    def test_a_shell_that_cannot_start_ends_with_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([EXE], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 101)
        self.assertEqual(done.stderr, "error while running the application: cannot open the display\n")


if __name__ == "__main__":
    main()
