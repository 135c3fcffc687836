"""The program's store of remembered form entries, read as the tests see it afterwards."""

import os
import sqlite3

APP_ID = "com.ondrik.tevlora"


def stored_entries(home):
    """The store's (origin, field, value) rows, sorted, in the data folder under the HOME
    `home`; none while the program has not made the store yet."""
    path = os.path.join(home, "data", APP_ID, "form-entries.sqlite")
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
    try:
        return sorted(db.execute("SELECT origin, field, value FROM entries").fetchall())
    except sqlite3.OperationalError:
        return []
    finally:
        db.close()
