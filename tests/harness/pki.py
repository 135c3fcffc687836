#!/usr/bin/env python3
"""Test certificates for the loopback update host, made with the `openssl` command.

Everything is written into one directory and made only when missing (or expiring within a
day), so any number of callers may ask for it:

    ensure(dir)       ca.pem, ca.key        a test CA (what local builds trust)
                      server.pem, server.key for DNS:localhost and IP:127.0.0.1, signed by it
    unknown_ca(dir)   unknown-ca.pem, unknown-ca.key  a second CA that nothing trusts
                      unknown-server.pem, unknown-server.key  for localhost/127.0.0.1, signed
                      by that unknown CA
    other_host(dir)   other-host.pem, other-host.key  signed by the test CA, but only for
                      DNS:other-host.invalid (not localhost, not 127.0.0.1)
    expired(dir)      expired-server.pem, expired-server.key  signed by the test CA for
                      localhost/127.0.0.1, valid only in January 2020

Each function returns a dict of the paths it guarantees: {"ca": ..., "cert": ..., "key": ...}.

Command line (prints the paths as JSON):

    python3 tests/harness/pki.py ensure <dir>
    python3 tests/harness/pki.py unknown-ca <dir>
    python3 tests/harness/pki.py other-host <dir>
    python3 tests/harness/pki.py expired <dir>
    python3 tests/harness/pki.py all <dir>       the four above

Keys are EC P-256; certificates last ten years, the expired one aside. Nothing here is secret:
the keys exist only for tests on loopback.
"""

import json
import os
import secrets
import subprocess
import sys
import tempfile

DAYS = "3650"
OTHER_HOST_NAME = "other-host.invalid"


def _openssl(*args, cwd=None):
    subprocess.run(["openssl", *args], check=True, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _fresh(*paths):
    """True when every file exists and each certificate among them is valid for another day."""
    for path in paths:
        if not os.path.isfile(path):
            return False
        if path.endswith(".pem"):
            check = subprocess.run(["openssl", "x509", "-checkend", "86400", "-noout", "-in", path],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if check.returncode != 0:
                return False
    return True


def _write_atomically(directory, files):
    """Moves the finished files of a temporary directory into place, one rename each."""
    for name, source in files.items():
        os.replace(source, os.path.join(directory, name))


def _make_ca(workdir, name, common_name):
    key = os.path.join(workdir, name + ".key")
    cert = os.path.join(workdir, name + ".pem")
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key)
    _openssl("req", "-x509", "-new", "-key", key, "-sha256", "-days", DAYS,
             "-subj", "/CN=" + common_name,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash",
             "-out", cert)
    return cert, key


def _make_leaf(workdir, name, ca_cert, ca_key, alt_names):
    key = os.path.join(workdir, name + ".key")
    csr = os.path.join(workdir, name + ".csr")
    cert = os.path.join(workdir, name + ".pem")
    ext = os.path.join(workdir, name + ".ext")
    with open(ext, "w", encoding="ascii") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=" + ",".join(alt_names) + "\n"
                "authorityKeyIdentifier=keyid\n")
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key)
    _openssl("req", "-new", "-key", key, "-subj", "/CN=" + alt_names[0].split(":", 1)[1],
             "-out", csr)
    _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
             "-set_serial", "0x" + secrets.token_hex(16), "-sha256", "-days", DAYS,
             "-extfile", ext, "-out", cert)
    return cert, key


def _ca_and_server(directory, prefix, ca_name):
    """A CA and the localhost server certificate it signed, kept as <prefix>ca.* and
    <prefix>server.* in `directory`; made again when any of them is missing or stale."""
    os.makedirs(directory, exist_ok=True)
    names = {part: prefix + part for part in ("ca.pem", "ca.key", "server.pem", "server.key")}
    paths = {part: os.path.join(directory, name) for part, name in names.items()}
    if not _fresh(*paths.values()):
        with tempfile.TemporaryDirectory(dir=directory) as work:
            ca_cert, ca_key = _make_ca(work, prefix + "ca", ca_name)
            cert, key = _make_leaf(work, prefix + "server", ca_cert, ca_key,
                                   ["DNS:localhost", "IP:127.0.0.1"])
            # The server files first: a reader that sees the new CA also sees its server.
            _write_atomically(directory, {names["server.pem"]: cert, names["server.key"]: key,
                                          names["ca.key"]: ca_key, names["ca.pem"]: ca_cert})
    return {"ca": paths["ca.pem"], "cert": paths["server.pem"], "key": paths["server.key"]}


def ensure(directory):
    """The test CA and the localhost server certificate it signed."""
    return _ca_and_server(directory, "", "Tevlora test CA")


def unknown_ca(directory):
    """A localhost certificate from a CA that the test CA's users do not trust."""
    return _ca_and_server(directory, "unknown-", "Unknown test CA")


def other_host(directory):
    """A certificate from the test CA for another host name only."""
    base = ensure(directory)
    paths = {name: os.path.join(directory, name) for name in ("other-host.pem", "other-host.key")}
    if not _fresh(*paths.values()):
        with tempfile.TemporaryDirectory(dir=directory) as work:
            cert, key = _make_leaf(work, "other-host", base["ca"],
                                   os.path.join(directory, "ca.key"),
                                   ["DNS:" + OTHER_HOST_NAME])
            _write_atomically(directory, {"other-host.pem": cert, "other-host.key": key})
    return {"ca": base["ca"], "cert": paths["other-host.pem"], "key": paths["other-host.key"]}


def _signed_by(cert, ca):
    """True when cert verifies against ca, its validity dates aside."""
    check = subprocess.run(["openssl", "verify", "-no_check_time", "-CAfile", ca, cert],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return check.returncode == 0


def _sign_with_dates(workdir, csr, ext, ca_cert, ca_key, start, end, out):
    """Signs csr with fixed validity dates, which `openssl x509 -req` cannot set."""
    config = os.path.join(workdir, "ca.cnf")
    with open(config, "w", encoding="ascii") as f:
        f.write("[ca]\ndefault_ca = test\n"
                "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                "policy = any\ndefault_md = sha256\n"
                "[any]\ncommonName = supplied\n")
    open(os.path.join(workdir, "index.txt"), "w").close()
    with open(os.path.join(workdir, "serial"), "w", encoding="ascii") as f:
        f.write(secrets.token_hex(16) + "\n")
    _openssl("ca", "-batch", "-config", config, "-notext", "-in", csr, "-out", out,
             "-cert", ca_cert, "-keyfile", ca_key, "-extfile", ext,
             "-startdate", start, "-enddate", end, cwd=workdir)


def expired(directory):
    """A localhost certificate from the test CA whose validity ended long ago."""
    base = ensure(directory)
    paths = {name: os.path.join(directory, name)
             for name in ("expired-server.pem", "expired-server.key")}
    usable = all(os.path.isfile(p) for p in paths.values()) and _signed_by(
        paths["expired-server.pem"], base["ca"])
    if not usable:
        with tempfile.TemporaryDirectory(dir=directory) as work:
            leaf, key = _make_leaf(work, "leaf", base["ca"], os.path.join(directory, "ca.key"),
                                   ["DNS:localhost", "IP:127.0.0.1"])
            cert = os.path.join(work, "expired.pem")
            _sign_with_dates(work, os.path.join(work, "leaf.csr"), os.path.join(work, "leaf.ext"),
                             base["ca"], os.path.join(directory, "ca.key"),
                             "20200101000000Z", "20200201000000Z", cert)
            _write_atomically(directory, {"expired-server.pem": cert, "expired-server.key": key})
    return {"ca": base["ca"], "cert": paths["expired-server.pem"],
            "key": paths["expired-server.key"]}


COMMANDS = {"ensure": ensure, "unknown-ca": unknown_ca, "other-host": other_host,
            "expired": expired}


def main(argv):
    if len(argv) != 3 or argv[1] not in (*COMMANDS, "all"):
        print("usage: pki.py {ensure|unknown-ca|other-host|expired|all} DIR", file=sys.stderr)
        return 2
    command, directory = argv[1], argv[2]
    if command == "all":
        result = {name: make(directory) for name, make in COMMANDS.items()}
    else:
        result = COMMANDS[command](directory)
    print(json.dumps(result, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
