"""The X keyboard of a DesktopSession, made fit for typing with xdotool on a busy machine."""

import ctypes


def prepare_keyboard(display, text):
    """Turns the display's key repeat off (on a busy machine a key press can be held long
    enough to repeat) and gives each character of `text` a keycode of its own in its map.
    xdotool types a character that has no key by remapping a spare keycode just before the key
    press, and the program may read that press before it has learnt of the new map: the first
    such character of each xdotool call got lost. With keys of their own, nothing is remapped."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display.encode())
    first, last = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(handle, ctypes.byref(first), ctypes.byref(last))
    count = last.value - first.value + 1
    per = ctypes.c_int()
    table = x11.XGetKeyboardMapping(handle, first.value, count, ctypes.byref(per))
    free = [first.value + i for i in range(count)
            if all(table[i * per.value + k] == 0 for k in range(per.value))]
    x11.XFree(table)
    for code, char in zip(reversed(free), sorted(set(text))):
        sym = ctypes.c_ulong(0x01000000 | ord(char))
        x11.XChangeKeyboardMapping(handle, code, 1, ctypes.byref(sym), 1)
    x11.XAutoRepeatOff(handle)
    x11.XSync(handle, 0)
    x11.XCloseDisplay(handle)


def set_key_repeat(display, on):
    """Turns the display's key repeat on or off: a held key then repeats as a user's does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XAutoRepeatOn.argtypes = [ctypes.c_void_p]
    x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display.encode())
    (x11.XAutoRepeatOn if on else x11.XAutoRepeatOff)(handle)
    x11.XSync(handle, 0)
    x11.XCloseDisplay(handle)
