#!/usr/bin/env python3
"""The build's PNG reader and writer against libpng (through GdkPixbuf)."""

import os
import random
import struct
import sys
import tempfile
import unittest
import zlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import png_rgba  # noqa: E402


def sample_rgba(width, height, seed):
    # Smooth gradients with noise and hard transparent holes, so every filter has work to do.
    rng = random.Random(seed)
    out = bytearray()
    for y in range(height):
        for x in range(width):
            out += bytes(((x * 7 + rng.randrange(4)) & 0xFF, (y * 5) & 0xFF,
                          rng.randrange(256), 0 if (x + y) % 11 == 0 else 255 - x % 200))
    return bytes(out)


def gdk_decode(png):
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(png)
    loader.close()
    pb = loader.get_pixbuf()
    w, h, stride, px = pb.get_width(), pb.get_height(), pb.get_rowstride(), pb.get_pixels()
    n = pb.get_n_channels()
    return w, h, n, b"".join(px[y * stride : y * stride + w * n] for y in range(h))


def gdk_encode(width, height, pixels, alpha):
    n = 4 if alpha else 3
    pb = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(pixels), GdkPixbuf.Colorspace.RGB, alpha,
                                         8, width, height, width * n)
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        pb.savev(f.name, "png", [], [])
        return f.read()


def with_ihdr(png, **changes):
    # Rewrites fields of the IHDR chunk and its CRC.
    fields = dict(zip(["width", "height", "depth", "colour", "compression", "filter",
                       "interlace"], struct.unpack(">IIBBBBB", png[16:29])))
    fields.update(changes)
    body = struct.pack(">IIBBBBB", *fields.values())
    return png[:16] + body + struct.pack(">I", zlib.crc32(b"IHDR" + body)) + png[33:]


class PngCodec(unittest.TestCase):
    def test_written_images_read_back_by_libpng_with_every_filter(self):
        for width, height in [(1, 1), (3, 7), (37, 20)]:
            rgba = sample_rgba(width, height, width)
            for filter_type in [None, 0, 1, 2, 3, 4]:
                with self.subTest(size=(width, height), filter=filter_type):
                    png = png_rgba.encode(width, height, rgba, filter_type)
                    self.assertEqual(gdk_decode(png), (width, height, 4, rgba))
                    self.assertEqual(png_rgba.decode(png), (width, height, rgba))

    def test_reads_libpng_rgba_and_rgb_images(self):
        rgba = sample_rgba(45, 31, 1)
        self.assertEqual(png_rgba.decode(gdk_encode(45, 31, rgba, True)), (45, 31, rgba))
        rgb = bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
        opaque = bytearray(rgba)
        opaque[3::4] = b"\xff" * (45 * 31)
        self.assertEqual(png_rgba.decode(gdk_encode(45, 31, rgb, False)), (45, 31, bytes(opaque)))

    def test_refuses_images_it_cannot_read_exactly(self):
        good = png_rgba.encode(4, 4, sample_rgba(4, 4, 2))
        bad_crc = bytearray(good)
        bad_crc[-20] ^= 1  # inside the IDAT chunk
        cases = {
            "16-bit": with_ihdr(good, depth=16),
            "palette": with_ihdr(good, colour=3),
            "grey": with_ihdr(good, colour=0),
            "interlaced": with_ihdr(good, interlace=1),
            "empty": with_ihdr(good, width=0),
            "taller than its data": with_ihdr(good, height=5),
            "bad CRC": bytes(bad_crc),
            "truncated": good[:-20],
            "not a PNG": b"GIF89a" + good[6:],
        }
        for name, data in cases.items():
            with self.subTest(case=name), self.assertRaises(png_rgba.PngError):
                png_rgba.decode(data)


if __name__ == "__main__":
    unittest.main()
