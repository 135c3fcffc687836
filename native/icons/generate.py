#!/usr/bin/env python3
"""Renders icon.svg into the program's icon files.

    native/icons/generate.py [OUTPUT_DIR]

Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico and icon.icns into OUTPUT_DIR (the
folder of this script by default). Every size is rendered from the SVG on its own with
rsvg-convert and re-encoded without metadata, so the output depends only on the artwork.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

import icon_containers  # noqa: E402
import png_rgba  # noqa: E402

SOURCE = os.path.join(HERE, "icon.svg")

# The .ico images, in the order Windows tries them: the 32 px image first.
ICO_SIZES = [32, 16, 24, 48, 64, 256]
PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}


def render(size, workdir):
    path = os.path.join(workdir, "%d.png" % size)
    subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                    "--format", "png", "--output", path, SOURCE], check=True)
    with open(path, "rb") as f:
        width, height, rgba = png_rgba.decode(f.read())
    if (width, height) != (size, size):
        raise SystemExit("rsvg-convert made %dx%d instead of %d px" % (width, height, size))
    return png_rgba.encode(width, height, rgba)


def main():
    out = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    sizes = set(ICO_SIZES) | set(PNG_FILES.values())
    sizes |= {size for _, size in icon_containers.ICNS_TYPES}
    with tempfile.TemporaryDirectory() as workdir:
        png = {size: render(size, workdir) for size in sorted(sizes)}
    files = {name: png[size] for name, size in PNG_FILES.items()}
    files["icon.ico"] = icon_containers.write_ico([png[size] for size in ICO_SIZES])
    files["icon.icns"] = icon_containers.write_icns(png)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
