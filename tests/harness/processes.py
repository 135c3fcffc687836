"""Processes as /proc shows them."""

import os
import subprocess


def process_tree(root):
    """The process `root` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def alive(pid):
    """Whether process `pid` still runs (exists and is not a zombie)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_process(proc, timeout=5):
    """Ends the child `proc` if it still runs: SIGTERM, then SIGKILL after `timeout` seconds;
    returns once it has been reaped."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# Processes of the engine's own that share a program's standard error: their lines are not the
# program's.
ENGINE_PROCESSES = ("WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess")


def own_error_lines(stderr, expected=()):
    """The lines of a program's standard error `stderr` that its own process wrote and that are
    none of `expected` (regular expressions, matched at the line's start): blank lines and the
    engine's processes' lines (GLib names their process, "(WebKitWebProcess:12): ...") left out.
    """
    import re

    lines = []
    for line in stderr.splitlines():
        if not line.strip():
            continue
        named = re.match(r"\(([^:()]+):\d+\): ", line)
        if named and named.group(1).startswith(ENGINE_PROCESSES):
            continue
        if any(re.match(pattern, line) for pattern in expected):
            continue
        lines.append(line)
    return lines
