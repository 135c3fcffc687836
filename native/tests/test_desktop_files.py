#!/usr/bin/env python3
"""The install tree on Linux: executable, desktop entry, AppStream metainfo and hicolor icons,
valid for their tools and in agreement with the application definition.

    test_desktop_files.py BUILD_DIR DEFINITION_FACTS_TOOL
"""

import configparser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.facts = json.loads(subprocess.run([FACTS_TOOL], check=True,
                                              capture_output=True).stdout)
        cls.app_id = cls.facts["identifier"]
        cls.destdir = tempfile.mkdtemp(prefix="tevlora-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], check=True,
                       capture_output=True, env=dict(os.environ, DESTDIR=cls.destdir))
        cls.usr = os.path.join(cls.destdir, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def desktop_entry(self):
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        with open(self.path("share/applications/%s.desktop" % self.app_id),
                  encoding="utf-8") as f:
            parser.read_file(f)
        return parser["Desktop Entry"]

    def test_installs_the_program_entry_metainfo_and_icons(self):
        files = sorted(os.path.relpath(os.path.join(d, f), self.usr)
                       for d, _, names in os.walk(self.usr) for f in names)
        expected = [
            "bin/tevlora",
            "share/applications/%s.desktop" % self.app_id,
            "share/icons/hicolor/128x128/apps/%s.png" % self.app_id,
            "share/icons/hicolor/256x256/apps/%s.png" % self.app_id,
            "share/icons/hicolor/32x32/apps/%s.png" % self.app_id,
            "share/icons/hicolor/scalable/apps/%s.svg" % self.app_id,
            "share/metainfo/%s.metainfo.xml" % self.app_id,
        ]
        self.assertEqual([f for f in files if f in expected], expected)
        self.assertTrue(os.access(self.path("bin/tevlora"), os.X_OK))
        for size in (32, 128, 256):
            with open(self.path("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size,
                                                                          self.app_id)),
                      "rb") as f:
                header = f.read(24)
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    def test_desktop_entry_names_the_program_and_its_window_class(self):
        entry = self.desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], self.facts["display_name"])
        self.assertEqual(entry["Exec"], "tevlora")
        self.assertEqual(entry["Icon"], self.app_id)
        # The shell sets the identifier as the program name, which X11 puts into WM_CLASS.
        self.assertEqual(entry["StartupWMClass"], self.app_id)
        done = subprocess.run(["desktop-file-validate",
                               self.path("share/applications/%s.desktop" % self.app_id)],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, ""), done.stdout)

    def test_metainfo_agrees_with_the_definition_and_validates(self):
        metainfo = self.path("share/metainfo/%s.metainfo.xml" % self.app_id)
        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), self.app_id)
        self.assertEqual(root.findtext("name"), self.facts["display_name"])
        launchable = root.find("launchable")
        self.assertEqual((launchable.get("type"), launchable.text),
                         ("desktop-id", self.app_id + ".desktop"))
        self.assertEqual([r.get("version") for r in root.iter("release")],
                         [self.facts["version_text"]])
        for argv in (["appstreamcli", "validate", "--no-net", "--pedantic", "--explain", metainfo],
                     ["appstreamcli", "validate-tree", "--no-net", "--explain", self.destdir]):
            with self.subTest(check=argv[1]):
                done = subprocess.run(argv, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    BUILD_DIR, FACTS_TOOL = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
