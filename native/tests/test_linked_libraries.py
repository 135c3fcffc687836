"""The program's start pays for GTK and WebKit only: neither libcurl nor OpenSSL's TLS library
is loaded with the executable. They come with the manifest transfer module, which the update
gate loads later on a worker thread. Nor is the tray icon library: the shell loads it when a
page makes the first tray icon. The module's boundary is one C function: it exports nothing
else, and carries no Asio of its own.

Usage: test_linked_libraries.py <tevlora executable> <manifest transfer module>
"""

import subprocess
import sys
import unittest

EXE, MODULE = sys.argv[1:3]
NETWORK_LIBRARIES = ("libcurl", "libssl")
TRAY_LIBRARIES = ("libayatana-appindicator3", "libdbusmenu")


def loaded_with(path):
    """Names of the shared libraries that the dynamic loader maps with `path`, as ldd lists them."""
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


class LinkedLibraries(unittest.TestCase):
    def test_the_executable_loads_neither_libcurl_nor_libssl(self):
        names = loaded_with(EXE)
        self.assertIn("libgtk-3.so.0", names)  # ldd saw the whole tree
        for library in NETWORK_LIBRARIES:
            self.assertEqual([n for n in names if n.startswith(library)], [], library)

    def test_the_executable_loads_no_tray_icon_library(self):
        names = loaded_with(EXE)
        for library in TRAY_LIBRARIES:
            self.assertEqual([n for n in names if n.startswith(library)], [], library)

    def test_the_manifest_transfer_module_exports_one_function_and_no_asio(self):
        out = subprocess.run(["nm", "-D", "--defined-only", MODULE], capture_output=True,
                             text=True, check=True).stdout
        exported = [line.split() for line in out.splitlines() if line.strip()]
        self.assertEqual([(kind, name) for _, kind, name in exported],
                         [("T", "tevlora_start_manifest_transfer")])
        everything = subprocess.run(["nm", "-D", MODULE], capture_output=True, text=True,
                                    check=True).stdout
        self.assertNotIn("asio", everything)
        local = subprocess.run(["nm", "-C", MODULE], capture_output=True, text=True).stdout
        self.assertNotIn("asio::", local)

    def test_the_manifest_transfer_module_carries_them(self):
        names = loaded_with(MODULE)
        for library in NETWORK_LIBRARIES:
            self.assertTrue(any(n.startswith(library) for n in names), library)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
