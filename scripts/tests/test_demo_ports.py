"""scripts/demo.py refuses to start when a port of its servers is taken: one line on standard
error naming the port and what it is for, exit status 1, no traceback, nothing started.

Each case runs the demo against a settings file of its own whose ports this test picks and
occupies; the build folder holds no program, so a demo that missed the taken port could never
start one."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo.py")


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as s:
        return s.getsockname()[1]


class DemoPorts(unittest.TestCase):
    def setUp(self):
        self.new_build()

    def new_build(self):
        """A build folder holding only a settings file, with two ports free just now."""
        self.build = tempfile.TemporaryDirectory(prefix="demo-ports-")
        self.addCleanup(self.build.cleanup)
        self.ports = {"admin": free_port(), "update": free_port()}
        with open(os.path.join(self.build.name, "local_settings.json"), "w") as f:
            json.dump({"admin_url": "http://127.0.0.1:%d/" % self.ports["admin"],
                       "update_host": "localhost:%d" % self.ports["update"],
                       "pki_dir": os.path.join(self.build.name, "pki")}, f)

    def occupy(self, which, address="127.0.0.1"):
        listener = socket.create_server((address, self.ports[which]))
        self.addCleanup(listener.close)

    def demo(self, *args):
        return subprocess.run([sys.executable, DEMO, "--build", self.build.name, *args],
                              capture_output=True, text=True, timeout=60)

    def test_a_taken_port_is_named_in_one_line(self):
        cases = [
            # taken, where the other program listens, extra arguments, what the line names
            (["admin"], "127.0.0.1", [], ["admin site"], "is already in use"),
            (["admin"], "0.0.0.0", [], ["admin site"], "is already in use"),
            (["update"], "127.0.0.1", [], ["update host"], "is already in use"),
            (["admin", "update"], "127.0.0.1", [], ["admin site", "update host"],
             "are already in use"),
            (["admin"], "127.0.0.1", ["--check-ports"], ["admin site"], "is already in use"),
        ]
        for taken, address, args, named, verb in cases:
            with self.subTest(taken=taken, address=address, args=args):
                self.new_build()
                for which in taken:
                    self.occupy(which, address)
                done = self.demo(*args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertTrue(lines[0].startswith("demo: port %d (the " % self.ports[taken[0]]),
                                lines[0])
                for which, what in zip(taken, named):
                    self.assertIn("port %d (the %s)" % (self.ports[which], what), lines[0])
                for which in set(self.ports) - set(taken):
                    self.assertNotIn(str(self.ports[which]), lines[0])
                self.assertIn(verb, lines[0])
                self.assertIn("scripts/demo --admin-port", lines[0])
                self.assertFalse(os.path.exists(os.path.join(self.build.name, "pki")),
                                 "the demo went on after the check")

    def test_free_ports_pass_the_check(self):
        done = self.demo("--check-ports")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
