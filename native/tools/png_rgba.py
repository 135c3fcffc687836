"""Reads and writes 8-bit RGBA PNG images, the only kind the program's icons use.

Decoding accepts non-interlaced 8-bit truecolour images with or without alpha (colour types 6
and 2) and refuses everything else, so that an unexpected file stops the build instead of
yielding wrong pixels.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(ValueError):
    pass


def _chunks(data):
    if not data.startswith(SIGNATURE):
        raise PngError("not a PNG file")
    pos = len(SIGNATURE)
    while pos < len(data):
        if pos + 12 > len(data):
            raise PngError("truncated chunk")
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        end = pos + 8 + length
        if end + 4 > len(data):
            raise PngError("truncated chunk " + kind.decode("latin-1"))
        body = data[pos + 8 : end]
        (crc,) = struct.unpack(">I", data[end : end + 4])
        if zlib.crc32(kind + body) != crc:
            raise PngError("bad CRC in chunk " + kind.decode("latin-1"))
        yield kind, body
        if kind == b"IEND":
            return
        pos = end + 4
    raise PngError("no IEND chunk")


def read_header(data):
    """Returns (width, height, bit depth, colour type, interlace) from the IHDR chunk."""
    kind, body = next(_chunks(data))
    if kind != b"IHDR" or len(body) != 13:
        raise PngError("first chunk is not IHDR")
    width, height, depth, colour, _compression, _filter, interlace = struct.unpack(">IIBBBBB", body)
    return width, height, depth, colour, interlace


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data has the wrong length")
    out = bytearray(height * stride)
    prev = bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if ftype == 0:
            pass
        elif ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif ftype == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif ftype == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upleft = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], upleft)) & 0xFF
        else:
            raise PngError("unknown filter type %d" % ftype)
        out[y * stride : (y + 1) * stride] = line
        prev = line
    return bytes(out)


def decode(data):
    """Returns (width, height, pixels): 8-bit RGBA, rows top to bottom."""
    width, height, depth, colour, interlace = read_header(data)
    if depth != 8 or colour not in (2, 6):
        raise PngError("only 8-bit RGB or RGBA images are supported (depth %d, colour type %d)"
                       % (depth, colour))
    if interlace != 0:
        raise PngError("interlaced images are not supported")
    if width == 0 or height == 0:
        raise PngError("empty image")
    idat = bytearray()
    for kind, body in _chunks(data):
        if kind == b"IDAT":
            idat += body
        elif kind not in (b"IHDR", b"IEND", b"PLTE") and not (kind[0] & 0x20):
            raise PngError("unknown critical chunk " + kind.decode("latin-1"))
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error as error:
        raise PngError("corrupt image data: %s" % error) from None
    bpp = 4 if colour == 6 else 3
    pixels = _unfilter(raw, width, height, bpp)
    if colour == 2:
        rgba = bytearray(width * height * 4)
        rgba[0::4], rgba[1::4], rgba[2::4] = pixels[0::3], pixels[1::3], pixels[2::3]
        rgba[3::4] = b"\xff" * (width * height)
        pixels = bytes(rgba)
    return width, height, pixels


def _filter_line(ftype, line, prev, bpp):
    if ftype == 0:
        return bytes(line)
    out = bytearray(len(line))
    for i in range(len(line)):
        left = line[i - bpp] if i >= bpp else 0
        up = prev[i]
        upleft = prev[i - bpp] if i >= bpp else 0
        if ftype == 1:
            pred = left
        elif ftype == 2:
            pred = up
        elif ftype == 3:
            pred = (left + up) >> 1
        else:
            pred = _paeth(left, up, upleft)
        out[i] = (line[i] - pred) & 0xFF
    return bytes(out)


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode(width, height, rgba, filter_type=None):
    """Encodes 8-bit RGBA pixels as a PNG with no ancillary chunks.

    With filter_type None each row takes the filter whose output has the smallest sum of
    absolute values; otherwise every row uses the given filter (0 to 4).
    """
    stride = width * 4
    if len(rgba) != height * stride:
        raise PngError("pixel data does not match %dx%d RGBA" % (width, height))
    raw = bytearray()
    prev = bytes(stride)
    for y in range(height):
        line = rgba[y * stride : (y + 1) * stride]
        if filter_type is None:
            candidates = [(ft, _filter_line(ft, line, prev, 4)) for ft in range(5)]
            ftype, filtered = min(candidates,
                                  key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        else:
            ftype, filtered = filter_type, _filter_line(filter_type, line, prev, 4)
        raw.append(ftype)
        raw += filtered
        prev = line
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))
