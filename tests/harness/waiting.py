"""Waiting for a condition: the one way the harness and the tests wait.

    window = wait_until(find_window, 30, what="a window titled 'Tevlora'")
    report = wait_until(lambda: match(site.reports), 30, what="the load report",
                        seen=lambda: site.reports[-3:], changed=site.changed)

`wait_until` asks `predicate` until it gives a truthy value and returns that value. On time-out
it raises TimeoutError naming what it waited for, how long, and (with `seen`) what there was
instead, so that a failure says what went wrong. A predicate may raise to end the wait early
(a process that ended, say); the exception goes to the caller unchanged.
"""

import time

# How much of what `seen` gives a time-out message shows.
SEEN_LIMIT = 2000


def wait_until(predicate, timeout=20.0, interval=0.1, what="condition", seen=None, changed=None):
    """Asks `predicate` until it returns a truthy value, which is returned; every `interval`
    seconds, or, with `changed` (a threading.Condition that is notified whenever the state the
    predicate reads changes), each time it is notified, the predicate then asked with it held.
    After `timeout` seconds raises TimeoutError with `what` and what `seen()` gives."""
    deadline = time.monotonic() + timeout
    if changed is not None:
        # Held from each question to the wait that follows it, so that no change slips between.
        with changed:
            while True:
                value = predicate()
                if value:
                    return value
                left = deadline - time.monotonic()
                if left < 0:
                    raise TimeoutError(timed_out(timeout, what, seen))
                changed.wait(left)
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(timed_out(timeout, what, seen))
        time.sleep(interval)


def timed_out(timeout, what, seen=None):
    message = f"timed out after {timeout:g} s waiting for {what}"
    if seen is not None:
        shown = repr(seen())
        if len(shown) > SEEN_LIMIT:
            shown = shown[:SEEN_LIMIT] + f"... ({len(shown)} characters)"
        message += f"; seen: {shown}"
    return message
