#!/usr/bin/env python3
"""Builds the Debian package from the release variant, checks it with lintian, installs it with
apt on this machine, checks what it installed, starts the installed program from its menu entry
and removes the package again. Changes the system (needs root and lintian); not part of the
test run.

    native/linux/check_package.py [--build-dir DIR | --deb FILE] [--keep]
                                  [--admin-url URL] [--update-host HOST]

DIR defaults to build/package; --deb checks a package built before instead. --keep leaves the
package installed. The package is built with the given server settings, by default loopback
addresses where nothing listens: the update check fails at once and the main window opens.
Pass when it prints "package check: N passed, 0 failed".
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness.desktop import DesktopSession, wait_until  # noqa: E402

APP_ID = "com.ondrik.tevlora"
DEPENDS = ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libayatana-appindicator3-1"]
LISTED = [
    "/usr/bin/tevlora",
    "/usr/lib/tevlora/modules/tevlora-manifest-transfer.so",
    "/usr/lib/tevlora/web-extensions/weft-web-process-extension.so",
    "/usr/share/doc/tevlora/copyright",
    "/usr/share/doc/tevlora/changelog.gz",
    "/usr/share/man/man1/tevlora.1.gz",
    "/usr/share/applications/%s.desktop" % APP_ID,
    "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "/usr/share/icons/hicolor/32x32/apps/%s.png" % APP_ID,
    "/usr/share/icons/hicolor/128x128/apps/%s.png" % APP_ID,
    "/usr/share/icons/hicolor/256x256/apps/%s.png" % APP_ID,
    "/usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
]
# Starts the program the way a menu does: by desktop id, through GIO.
LAUNCH = """
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new("%s.desktop")
assert info is not None, "no desktop entry %s.desktop in the menu folders"
info.launch([], None)
""" % (APP_ID, APP_ID)

results = []


def check(what, ok, detail=""):
    ok = bool(ok)
    results.append(ok)
    print("%s  %s%s" % ("ok  " if ok else "FAIL", what, "" if ok else ": " + str(detail)))
    return ok


def run(argv, **kwargs):
    print("+ " + " ".join(argv), flush=True)
    return subprocess.run(argv, check=True, **kwargs)


def build(build_dir, admin_url, update_host):
    run(["cmake", "--preset", "release", "-B", build_dir, "-DTEVLORA_ADMIN_URL=" + admin_url,
         "-DTEVLORA_UPDATE_HOST=" + update_host], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir], cwd=ROOT, stdout=subprocess.DEVNULL)
    for old in glob.glob(os.path.join(build_dir, "tevlora_*.deb")):
        os.remove(old)
    run(["cpack", "-G", "DEB"], cwd=build_dir, stdout=subprocess.DEVNULL)
    (deb,) = glob.glob(os.path.join(build_dir, "tevlora_*.deb"))
    return deb


def lintian(deb):
    """Runs lintian with every remark shown, as an unprivileged user on a copy of the package."""
    with tempfile.TemporaryDirectory(prefix="lintian-") as folder:
        os.chmod(folder, 0o755)
        copy = shutil.copy(deb, folder)
        os.chmod(copy, 0o644)
        argv = ["lintian", "--pedantic", "--display-info", "--display-experimental",
                "--fail-on", "error,warning", copy]
        if os.geteuid() == 0:
            argv = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                    "env", "HOME=" + folder] + argv
        print("+ " + " ".join(argv), flush=True)
        done = subprocess.run(argv, capture_output=True, text=True)
    print(done.stdout + done.stderr, end="", flush=True)
    faults = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
    check("lintian reports no errors or warnings", done.returncode == 0 and not faults,
          "status %d, %s" % (done.returncode, faults))


def first_icon_pixels():
    sys.path.insert(0, os.path.join(ROOT, "native", "tools"))
    import icon_containers
    import png_rgba
    with open(os.path.join(ROOT, "native", "icons", "icon.ico"), "rb") as f:
        return png_rgba.decode(icon_containers.read_ico(f.read())[0]["data"])


def start_installed_program():
    with DesktopSession() as desk:
        run(["/usr/bin/python3", "-c", LAUNCH], env=desk.env)
        try:
            window = desk.wait_for_window("Tevlora", timeout=40)
        except TimeoutError as error:
            check("the installed program opens its window", False, error)
            return
        check("the installed program opens its window", True)
        pid = int(re.search(r"= (\d+)", desk.xprop(window, "_NET_WM_PID")).group(1))
        check("the window belongs to /usr/bin/tevlora",
              os.readlink("/proc/%d/exe" % pid) == "/usr/bin/tevlora",
              os.readlink("/proc/%d/exe" % pid))
        check("WM_CLASS matches StartupWMClass", APP_ID in desk.wm_class(window),
              desk.wm_class(window))
        check("the window shows the default window icon", desk.net_wm_icon(window) == first_icon_pixels())
        desk.close(window)
        try:
            wait_until(lambda: not os.path.exists("/proc/%d" % pid), 15, what="the program to end")
            check("closing the window ends the program", True)
        except TimeoutError as error:
            check("closing the window ends the program", False, error)
            os.kill(pid, 9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "package"))
    parser.add_argument("--deb", help="check this package instead of building one")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--admin-url", default="https://127.0.0.1:47480/")
    parser.add_argument("--update-host", default="localhost:47443")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("run as root: the check installs and removes a package")
    if not shutil.which("lintian"):
        raise SystemExit("the check needs lintian: apt-get install lintian")
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tevlora"],
                               capture_output=True, text=True).stdout
    if "install ok installed" in installed:
        raise SystemExit("tevlora is installed already; remove it before the check")

    deb = (os.path.abspath(args.deb) if args.deb else
           build(os.path.abspath(args.build_dir), args.admin_url, args.update_host))
    fields = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Version", "Depends"],
                            check=True, capture_output=True, text=True).stdout
    print(fields.strip())
    depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
    names = [re.match(r"\s*([^\s(]+)", part).group(1) for part in depends.split(",")]
    for name in DEPENDS:
        check("declares a dependency on " + name, name in names, depends)
    check("names each dependency once", len(names) == len(set(names)), depends)
    check("version is 0.1.3", re.search(r"^Version: 0\.1\.3$", fields, re.M), fields)
    lintian(deb)

    try:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        done = subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", deb],
                              env=env, capture_output=True, text=True)
        if not check("apt installs the package", done.returncode == 0, done.stdout + done.stderr):
            return
        listed = subprocess.run(["dpkg", "-L", "tevlora"], check=True, capture_output=True,
                                text=True).stdout.split()
        for path in LISTED:
            check("dpkg -L lists " + path, path in listed)
        start_installed_program()
    finally:
        if not args.keep:
            subprocess.run(["apt-get", "remove", "-y", "--purge", "tevlora"],
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                           stdout=subprocess.DEVNULL)
            gone = not os.path.exists("/usr/bin/tevlora")
            check("removing the package removes the program", gone)
    failed = results.count(False)
    print("package check: %d passed, %d failed" % (len(results) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
