#!/usr/bin/env python3
"""Reads the compiled Windows resource file (.res) and checks every resource in it.

    test_resources.py RES_FILE ICON_FILE WINDRES CPP

The parser here is written from the .res format itself and shares no code with the build steps.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import write_resource_script  # noqa: E402  (only for the escaping round trips)

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

EXPECTED_MANIFEST = b"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity
        type="win32"
        name="Microsoft.Windows.Common-Controls"
        version="6.0.0.0"
        processorArchitecture="*"
        publicKeyToken="6595b64144ccf1df"
        language="*"
      />
    </dependentAssembly>
  </dependency>
</assembly>
"""


def align4(n):
    return (n + 3) & ~3


def read_id(data, pos):
    """A resource type or name: an ordinal after 0xFFFF, or a NUL-terminated UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, pos)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_res(data):
    """The resources of a .res file as dicts, without the leading empty entry."""
    resources = []
    pos = 0
    while pos < len(data):
        data_size, header_size = struct.unpack_from("<II", data, pos)
        rtype, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        p = pos + align4(p - pos)
        data_version, memory_flags, language, version, characteristics = struct.unpack_from(
            "<IHHII", data, p)
        if p + 16 != pos + header_size:
            raise ValueError("header size mismatch at offset %d" % pos)
        body = data[pos + header_size : pos + header_size + data_size]
        if len(body) != data_size:
            raise ValueError("truncated resource at offset %d" % pos)
        resources.append({"type": rtype, "name": name, "language": language, "data": body,
                          "data_version": data_version, "memory_flags": memory_flags,
                          "version": version, "characteristics": characteristics})
        pos = align4(pos + header_size + data_size)
    if not resources or resources[0]["type"] != 0 or resources[0]["data"]:
        raise ValueError("a .res file starts with an empty entry")
    return resources[1:]


def parse_version_node(data, pos=0):
    """One VS_VERSIONINFO-style node: (key, value type, value, children), value text or bytes."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    p = q = pos + 6
    while struct.unpack_from("<H", data, q)[0] != 0:
        q += 2
    key = data[p:q].decode("utf-16-le")
    p = align4(q + 2)
    if value_type == 1:
        value = data[p : p + 2 * value_length].decode("utf-16-le")
        p += 2 * value_length
    elif value_type == 0:
        value = data[p : p + value_length]
        p += value_length
    else:
        raise ValueError("bad node type %d for %r" % (value_type, key))
    children = []
    p = align4(p)
    while p < end:
        child, child_end = parse_version_node(data, p)
        children.append(child)
        p = align4(child_end)
    if p != align4(end):
        raise ValueError("node %r overruns its length" % key)
    return (key, value_type, value, children), end


def strings_of(table_children):
    out = []
    for key, value_type, value, children in table_children:
        if value_type != 1 or children:
            raise AssertionError("string %r is not a plain text node" % key)
        # The stored text carries its terminating NUL and nothing after it.
        if not value.endswith("\0") or "\0" in value[:-1]:
            raise AssertionError("string %r is not NUL-terminated exactly once: %r" % (key, value))
        out.append((key, value[:-1]))
    return out


def read_ico_entries(path):
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    entries = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        entries.append((w or 256, h or 256, bits, data[offset : offset + size]))
    return entries


class CompiledResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RES_FILE, "rb") as f:
            cls.resources = parse_res(f.read())

    def only(self, rtype):
        found = [r for r in self.resources if r["type"] == rtype]
        self.assertEqual(len(found), 1, "resources of type %d" % rtype)
        return found[0]

    def test_holds_the_icons_group_version_and_manifest_only(self):
        kinds = sorted((r["type"], r["name"]) for r in self.resources)
        self.assertEqual(kinds, [(RT_ICON, i) for i in range(1, 7)]
                         + [(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)])
        for r in self.resources:
            self.assertEqual(r["language"], 0, "resource %r is language neutral" % (r["name"],))

    def test_version_fixed_part(self):
        (key, value_type, fixed, children), end = parse_version_node(self.only(RT_VERSION)["data"])
        self.assertEqual(end, len(self.only(RT_VERSION)["data"]))
        self.assertEqual((key, value_type, len(fixed)), ("VS_VERSION_INFO", 0, 52))
        fields = struct.unpack("<13I", fixed)
        self.assertEqual(fields, (
            0xFEEF04BD,  # signature
            0x00010000,  # structure version
            0x00000001, 0x00030000,  # file version 0.1.3.0
            0x00000001, 0x00030000,  # product version 0.1.3.0
            0x3F,  # file flags mask
            0,  # file flags
            0x00040004,  # VOS_NT_WINDOWS32
            0x00000001,  # VFT_APP
            0,  # file subtype
            0, 0,  # file date
        ))

    def test_version_strings_are_exactly_the_five(self):
        (_, _, _, children), _ = parse_version_node(self.only(RT_VERSION)["data"])
        self.assertEqual([c[0] for c in children], ["StringFileInfo", "VarFileInfo"])
        string_file_info, var_file_info = children
        self.assertEqual([t[0] for t in string_file_info[3]], ["000004b0"],
                         "one language-neutral string table in code page 1200")
        self.assertEqual(strings_of(string_file_info[3][0][3]), [
            ("CompanyName", "ondrik"),
            ("FileDescription", "Tevlora"),
            ("FileVersion", "0.1.3"),
            ("ProductName", "Tevlora"),
            ("ProductVersion", "0.1.3"),
        ])
        self.assertEqual(len(var_file_info[3]), 1)
        key, value_type, value, grandchildren = var_file_info[3][0]
        self.assertEqual((key, value_type, grandchildren), ("Translation", 0, []))
        self.assertEqual(struct.unpack("<HH", value), (0x0000, 1200))

    def test_icon_group_order_sizes_and_png_storage(self):
        group = self.only(RT_GROUP_ICON)["data"]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        self.assertEqual(len(group), 6 + 14 * count)
        icons = {r["name"]: r["data"] for r in self.resources if r["type"] == RT_ICON}
        source = read_ico_entries(ICON_FILE)
        sizes = []
        for i in range(count):
            w, h, colours, res, planes, bits, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            w, h = w or 256, h or 256
            sizes.append(w)
            self.assertEqual((h, colours, res, planes, bits), (w, 0, 0, 1, 32))
            png = icons[icon_id]
            self.assertEqual(size, len(png))
            self.assertTrue(png.startswith(PNG_SIGNATURE), "image %d is stored as PNG" % i)
            self.assertEqual(png[12:16], b"IHDR")
            pw, ph, depth, colour = struct.unpack(">IIBB", png[16:26])
            self.assertEqual((pw, ph, depth, colour), (w, h, 8, 6), "32-bit RGBA, %d px" % w)
            self.assertEqual(png, source[i][3], "image %d is the icon file's" % i)
        self.assertEqual(sizes, [32, 16, 24, 48, 64, 256])

    def test_manifest_is_exactly_the_common_controls_dependency(self):
        self.assertEqual(self.only(RT_MANIFEST)["data"], EXPECTED_MANIFEST)


class ResourceScriptText(unittest.TestCase):
    """Texts and versions other than the product's survive the script and windres unchanged."""

    def compile(self, facts):
        with tempfile.TemporaryDirectory() as tmp:
            script = write_resource_script.resource_script(
                facts, os.path.dirname(os.path.dirname(ICON_FILE)), MANIFEST)
            rc, res = os.path.join(tmp, "t.rc"), os.path.join(tmp, "t.res")
            with open(rc, "w", encoding="ascii") as f:
                f.write(script)
            subprocess.run([WINDRES, "--preprocessor=" + CPP, "--preprocessor-arg=-P",
                            "--input", rc, "--output-format", "res", "--output", res], check=True)
            with open(res, "rb") as f:
                resources = parse_res(f.read())
        data = next(r["data"] for r in resources if r["type"] == RT_VERSION)
        (_, _, fixed, children), _ = parse_version_node(data)
        return struct.unpack("<13I", fixed), dict(strings_of(children[0][3][0][3]))

    def test_round_trips(self):
        cases = [
            # (display name, version text, identifier, fixed MS/LS, company)
            ("泰芙萝拉商家", "0.1.3", "com.ondrik.tevlora", (0x00000001, 0x00030000), "ondrik"),
            ('Say "hi" \\ now', "2.10.65535", "org.acme.x", (0x0002000A, 0xFFFF0000), "acme"),
            ("中a\U0001F600b9 %s ' //", "1.2.3-beta.1+7", "com.x-y.z", (0x00010002, 0x00030000),
             "x-y"),
        ]
        for name, version, identifier, (ms, ls), company in cases:
            with self.subTest(name=name):
                fixed, strings = self.compile({
                    "display_name": name, "version_text": version, "identifier": identifier,
                    "icon_files": ["icons/32x32.png", "icons/icon.ico"]})
                self.assertEqual(fixed[2:6], (ms, ls, ms, ls))
                self.assertEqual(strings, {"CompanyName": company, "FileDescription": name,
                                           "FileVersion": version, "ProductName": name,
                                           "ProductVersion": version})

    def test_refuses_what_a_resource_cannot_carry(self):
        base = {"display_name": "T", "version_text": "0.1.3", "identifier": "com.ondrik.tevlora",
                "icon_files": ["icons/icon.ico"]}
        for change in [{"version_text": "0.1"}, {"version_text": "65536.0.0"},
                       {"version_text": "01.2.3"}, {"identifier": "tevlora"},
                       {"identifier": "com..tevlora"}, {"icon_files": ["icons/32x32.png"]}]:
            with self.subTest(change=change), self.assertRaises(SystemExit):
                write_resource_script.resource_script({**base, **change}, "/", MANIFEST)


if __name__ == "__main__":
    RES_FILE, ICON_FILE, WINDRES, CPP = sys.argv[1:5]
    MANIFEST = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(ICON_FILE))),
                            "windows", "app.manifest")
    unittest.main(argv=sys.argv[:1] + sys.argv[5:])
