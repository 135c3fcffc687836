"""Windows .ico and Apple .icns containers whose images are stored as PNG."""

import struct

import png_rgba


class ContainerError(ValueError):
    pass


def write_ico(pngs):
    """An .ico file holding the given PNG images as 32-bit entries, in the given order."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    directory = bytearray()
    for png in pngs:
        width, height, depth, colour, _ = png_rgba.read_header(png)
        if depth != 8 or colour != 6 or width > 256 or height > 256:
            raise ContainerError("an icon image must be 8-bit RGBA and at most 256 px")
        # A size of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png),
                                 offset)
        offset += len(png)
    return bytes(header) + bytes(directory) + b"".join(pngs)


def read_ico(data):
    """The entries of an .ico file as dicts: width, height, planes, bit_count, data."""
    if len(data) < 6:
        raise ContainerError("truncated icon file")
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ContainerError("not an icon file")
    if len(data) < 6 + 16 * count:
        raise ContainerError("truncated icon directory")
    entries = []
    for i in range(count):
        width, height, colours, _reserved, planes, bits, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i : 22 + 16 * i])
        if offset + size > len(data):
            raise ContainerError("icon image %d lies outside the file" % i)
        entries.append({
            "width": width or 256,
            "height": height or 256,
            "colour_count": colours,
            "planes": planes,
            "bit_count": bits,
            "data": data[offset : offset + size],
        })
    return entries


# PNG-holding element types of .icns files by pixel size.
ICNS_TYPES = [
    (b"icp4", 16), (b"ic11", 32), (b"icp5", 32), (b"ic12", 64), (b"icp6", 64),
    (b"ic07", 128), (b"ic13", 256), (b"ic08", 256), (b"ic14", 512), (b"ic09", 512),
    (b"ic10", 1024),
]


def write_icns(png_by_size):
    """An .icns file with one PNG element for each type in ICNS_TYPES."""
    elements = b""
    for kind, size in ICNS_TYPES:
        png = png_by_size[size]
        width, height, *_ = png_rgba.read_header(png)
        if (width, height) != (size, size):
            raise ContainerError("%s needs a %d px image" % (kind.decode(), size))
        elements += kind + struct.pack(">I", 8 + len(png)) + png
    return b"icns" + struct.pack(">I", 8 + len(elements)) + elements


def read_icns(data):
    """The elements of an .icns file as (type, data) pairs, in file order."""
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        raise ContainerError("not an icns file, or its length is wrong")
    elements = []
    pos = 8
    while pos < len(data):
        kind = data[pos : pos + 4]
        (length,) = struct.unpack(">I", data[pos + 4 : pos + 8])
        if length < 8 or pos + length > len(data):
            raise ContainerError("bad icns element length")
        elements.append((kind, data[pos + 8 : pos + length]))
        pos += length
    return elements
