"""The C and C++ sources that the layout checks read, and their code without its prose."""

import os
import re

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".in")
# Build output, dependencies and the built page: not the project's sources.
SKIPPED_DIRS = {".git", "build", "node_modules", "dist"}


def source_files(root, tops=(".",), skipped_tops=()):
    """The paths, relative to `root` and in order, of the C and C++ sources below the folders
    `tops` of `root`, leaving out the first-level folders `skipped_tops`."""
    for top in tops:
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            relative = os.path.relpath(directory, root)
            subdirs[:] = sorted(d for d in subdirs if d not in SKIPPED_DIRS)
            if relative.split(os.sep)[0] in skipped_tops:
                subdirs[:] = []
                continue
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.normpath(os.path.join(relative, name))


def code_without_prose(line):
    """The line without its string literals and comments: prose may name what a check looks
    for."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"/\*.*?\*/", "", line)
    return line.split("//", 1)[0]
