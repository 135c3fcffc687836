#!/usr/bin/env python3
"""The default window icon compiled into the program holds exactly the pixels of the first image
of icons/icon.ico, decoded here with GdkPixbuf (libpng), not with the build's own decoder.

    test_window_icon.py DEFINITION_FACTS_TOOL ICON_FILE
"""

import json
import struct
import subprocess
import sys
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def first_ico_image(path):
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1) and count > 0, "not an icon file"
    width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    return width or 256, height or 256, data[offset : offset + size]


def decode_with_gdk_pixbuf(png):
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(png)
    loader.close()
    pixbuf = loader.get_pixbuf()
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    assert pixbuf.get_n_channels() == 4 and pixbuf.get_bits_per_sample() == 8
    pixels = pixbuf.get_pixels()
    return width, height, b"".join(pixels[y * stride : y * stride + width * 4]
                                   for y in range(height))


class DefaultWindowIcon(unittest.TestCase):
    def test_compiled_in_pixels_are_the_first_icon_image(self):
        facts = json.loads(subprocess.run([FACTS_TOOL], check=True, capture_output=True).stdout)
        icon = facts["window_icon"]
        compiled = bytes.fromhex(icon["rgba_hex"])
        self.assertEqual((icon["width"], icon["height"], len(compiled)), (32, 32, 4096))

        entry_width, entry_height, png = first_ico_image(ICON_FILE)
        self.assertEqual((entry_width, entry_height), (32, 32))
        width, height, expected = decode_with_gdk_pixbuf(png)
        self.assertEqual((width, height), (32, 32))
        # Not a vacuous match: the artwork has transparent corners and opaque colour.
        self.assertEqual(expected[3], 0)
        self.assertIn(255, expected[3::4])
        if compiled != expected:
            first = next(i for i in range(4096) if compiled[i] != expected[i])
            self.fail("pixel (%d, %d) differs: compiled %s, icon file %s" % (
                first // 4 % 32, first // 128, compiled[first & ~3 : (first & ~3) + 4].hex(),
                expected[first & ~3 : (first & ~3) + 4].hex()))


if __name__ == "__main__":
    FACTS_TOOL, ICON_FILE = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
