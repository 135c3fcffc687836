"""scripts/bootstrap stops with what is needed when Node.js is too old for the start page's tool
chain, and lets --no-page (the program's build, which never runs that tool chain) through.

Each case runs a copy of the script in a folder of its own (no package-lock.json there, so it
never runs npm) with a stand-in `node` first on PATH that reports the version of the case. The
Debian packages it checks first are installed already wherever the tests run."""

import os
import shutil
import subprocess
import tempfile
import unittest

BOOTSTRAP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bootstrap")


class BootstrapNode(unittest.TestCase):
    def bootstrap(self, node_version, *args):
        with tempfile.TemporaryDirectory(prefix="bootstrap-") as root:
            os.mkdir(os.path.join(root, "scripts"))
            script = shutil.copy(BOOTSTRAP, os.path.join(root, "scripts", "bootstrap"))
            os.mkdir(os.path.join(root, "bin"))
            node = os.path.join(root, "bin", "node")
            with open(node, "w") as f:
                f.write("#!/bin/sh\n" + ("echo %s\n" % node_version if node_version else
                                         "exit 127\n"))
            os.chmod(node, 0o755)
            env = dict(os.environ, PATH=os.path.join(root, "bin") + ":" + os.environ["PATH"])
            return subprocess.run([script, *args], env=env, capture_output=True, text=True,
                                  timeout=600)

    def test_node_versions(self):
        cases = [
            # what `node` reports (None: it fails), accepted
            ("18.19.0", False),  # Debian 12's own nodejs
            ("20.18.1", False),
            ("20.19.0", True),
            ("21.7.3", False),
            ("22.11.0", False),
            ("22.12.0", True),
            ("23.11.0", False),
            ("24.0.0", True),
            (None, False),
        ]
        for version, accepted in cases:
            with self.subTest(version=version):
                done = self.bootstrap(version)
                if accepted:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    continue
                self.assertEqual(done.returncode, 1, done.stderr)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn("needs Node.js 20.19 or newer (20.19+, 22.12+ or 24+)", lines[0])
                self.assertIn("found: %s." % (version or "none"), lines[0])
                self.assertIn("scripts/bootstrap --no-page", lines[0])

    def test_the_program_build_needs_no_new_node(self):
        done = self.bootstrap("18.19.0", "--no-page")
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_unknown_option(self):
        done = self.bootstrap("20.19.0", "--nopage")
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage: scripts/bootstrap [--no-page]", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
