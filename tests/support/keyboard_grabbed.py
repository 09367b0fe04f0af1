#!/usr/bin/env python3
"""Exit 0 while a client holds the keyboard grab (as a popup menu does once
it takes the keys), 1 while none does. A grab this takes to find out is
given back at once."""
import sys

from Xlib import X, display


def main():
    conn = display.Display()
    status = conn.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
    if status == X.GrabSuccess:
        conn.ungrab_keyboard(X.CurrentTime)
        conn.sync()
    return 0 if status == X.AlreadyGrabbed else 1


if __name__ == "__main__":
    sys.exit(main())
