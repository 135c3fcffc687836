"""Writing generated build files."""

import os


def write_if_changed(path, text):
    """Writes `text` (ASCII) to `path` only when the file does not already hold it, so that what
    depends on the file is not rebuilt for nothing."""
    try:
        with open(path, encoding="ascii") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
