"""A Release configure refuses the placeholder server settings, naming both settings and how to
set them, and accepts explicit ones."""

import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PLACEHOLDERS = {"TEVLORA_ADMIN_URL": "https://admin.tevlora.example/",
                "TEVLORA_UPDATE_HOST": "updates.tevlora.example"}
EXPLICIT = {"TEVLORA_ADMIN_URL": "https://admin.example.com/",
            "TEVLORA_UPDATE_HOST": "updates.example.com:8443"}


def configure(settings):
    with tempfile.TemporaryDirectory(prefix="release-configure-") as build:
        argv = ["cmake", "--preset", "release", "-B", build]
        argv += ["-D%s=%s" % item for item in settings.items()]
        done = subprocess.run(argv, cwd=ROOT, capture_output=True, text=True, timeout=300)
        return done.returncode, re.sub(r"\s+", " ", done.stderr)


class ReleaseConfigure(unittest.TestCase):
    def test_placeholders_are_refused(self):
        cases = [
            # settings passed, the settings the message reports as placeholders
            ({}, ["TEVLORA_ADMIN_URL", "TEVLORA_UPDATE_HOST"]),
            ({"TEVLORA_ADMIN_URL": EXPLICIT["TEVLORA_ADMIN_URL"]}, ["TEVLORA_UPDATE_HOST"]),
            ({"TEVLORA_UPDATE_HOST": EXPLICIT["TEVLORA_UPDATE_HOST"]}, ["TEVLORA_ADMIN_URL"]),
        ]
        for settings, left in cases:
            with self.subTest(settings=settings):
                status, stderr = configure(settings)
                self.assertNotEqual(status, 0, stderr)
                reported = re.search(r"placeholders: (.*?)\. Set both", stderr)
                self.assertIsNotNone(reported, stderr)
                self.assertEqual(reported.group(1), ", ".join(
                    "%s (%s)" % (name, PLACEHOLDERS[name]) for name in left))
                self.assertIn("Set both TEVLORA_ADMIN_URL and TEVLORA_UPDATE_HOST", stderr)
                self.assertIn("cmake --preset release -DTEVLORA_ADMIN_URL=", stderr)
                self.assertIn("-DTEVLORA_UPDATE_HOST=", stderr)

    def test_explicit_settings_are_accepted(self):
        status, stderr = configure(EXPLICIT)
        self.assertEqual(status, 0, stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
