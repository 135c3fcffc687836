#!/usr/bin/env python3
"""The committed icon files: what generate.py makes of icon.svg, in the layout each format needs.

    test_icon_files.py ICONS_DIR
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import png_rgba  # noqa: E402

GENERATED = ["32x32.png", "128x128.png", "128x128@2x.png", "icon.icns", "icon.ico"]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read(name):
    with open(os.path.join(ICONS_DIR, name), "rb") as f:
        return f.read()


def png_header(png):
    assert png.startswith(PNG_SIGNATURE) and png[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">IIBBBBB", png[16:29])


def gdk_pixels(png):
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(png)
    loader.close()
    pb = loader.get_pixbuf()
    w, h, stride, px = pb.get_width(), pb.get_height(), pb.get_rowstride(), pb.get_pixels()
    return w, h, b"".join(px[y * stride : y * stride + w * 4] for y in range(h))


class IconFiles(unittest.TestCase):
    def test_generate_reproduces_the_committed_files(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ICONS_DIR, "generate.py"), out],
                           check=True)
            self.assertEqual(sorted(os.listdir(out)), sorted(GENERATED))
            for name in GENERATED:
                with open(os.path.join(out, name), "rb") as f:
                    self.assertTrue(f.read() == read(name), name + " is out of date")

    def test_png_files_are_rgba_of_their_size(self):
        for name, size in [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)]:
            with self.subTest(name=name):
                self.assertEqual(png_header(read(name)), (size, size, 8, 6, 0, 0, 0))

    def test_ico_holds_six_32_bit_png_images_in_order(self):
        data = read("icon.ico")
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        sizes, end = [], 6 + 16 * count
        for i in range(count):
            w, h, colours, res, planes, bits, size, offset = struct.unpack_from(
                "<BBBBHHII", data, 6 + 16 * i)
            w, h = w or 256, h or 256
            sizes.append(w)
            self.assertEqual((h, colours, res, planes, bits), (w, 0, 0, 1, 32))
            self.assertEqual(offset, end, "images follow each other without gaps")
            end += size
            self.assertEqual(png_header(data[offset : offset + size]), (w, w, 8, 6, 0, 0, 0))
        self.assertEqual(end, len(data))
        self.assertEqual(sizes, [32, 16, 24, 48, 64, 256])

    def test_icns_elements_are_pngs_of_their_type_size(self):
        data = read("icon.icns")
        self.assertEqual(data[:4], b"icns")
        self.assertEqual(struct.unpack(">I", data[4:8])[0], len(data))
        size_of = {b"icp4": 16, b"icp5": 32, b"icp6": 64, b"ic07": 128, b"ic08": 256,
                   b"ic09": 512, b"ic10": 1024, b"ic11": 32, b"ic12": 64, b"ic13": 256,
                   b"ic14": 512}
        seen, pos = [], 8
        while pos < len(data):
            kind, length = data[pos : pos + 4], struct.unpack(">I", data[pos + 4 : pos + 8])[0]
            png = data[pos + 8 : pos + length]
            self.assertIn(kind, size_of)
            self.assertEqual(png_header(png)[:4], (size_of[kind], size_of[kind], 8, 6))
            seen.append(kind)
            pos += length
        self.assertEqual(pos, len(data))
        self.assertEqual(sorted(seen), sorted(size_of))

    def test_build_decoder_agrees_with_libpng_on_every_image(self):
        images = [read(n) for n in GENERATED if n.endswith(".png")]
        ico = read("icon.ico")
        for i in range(6):
            _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
            images.append(ico[offset : offset + size])
        for png in images:
            with self.subTest(size=png_header(png)[0]):
                self.assertEqual(png_rgba.decode(png), gdk_pixels(png))


if __name__ == "__main__":
    ICONS_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
