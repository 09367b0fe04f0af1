#!/usr/bin/env python3
"""Reads the player's windows as a screen reader does, over AT-SPI, and
prints one line per window, then one for the window itself and one per
button, slider or text field in it:
    window <name>
      <role>|<name>|<description>[|<value> of <maximum>]
(the value where the control has one). Only windows and controls that show
are read.

Usage: atspi_read.py APPLICATION_NAME [SECONDS] [--slider-value]
Waits up to SECONDS (default 20) for the application to appear on the
accessibility bus; exit 1 when it does not. With --slider-value it prints
only the value of each slider that shows, one a line."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLES = {Atspi.Role.PUSH_BUTTON: "push button", Atspi.Role.SLIDER: "slider", Atspi.Role.TEXT: "text",
         Atspi.Role.ENTRY: "entry"}


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    return None


def value(node):
    return f"{Atspi.Value.get_current_value(node):g}"


def line(node, role):
    fields = [role, node.get_name() or "", node.get_description() or ""]
    if "Value" in node.get_interfaces():
        fields.append(f"{value(node)} of {Atspi.Value.get_maximum_value(node):g}")
    return "|".join(fields)


def showing_controls(node, depth=0):
    if node is None or depth > 20:
        return
    if not node.get_state_set().contains(Atspi.StateType.SHOWING):
        return
    if node.get_role() in ROLES:
        yield node
    for i in range(node.get_child_count()):
        yield from showing_controls(node.get_child_at_index(i), depth + 1)


def main():
    args = [a for a in sys.argv[1:] if a != "--slider-value"]
    values = len(args) < len(sys.argv) - 1
    name = args[0]
    seconds = float(args[1]) if len(args) > 1 else 20
    app = find_application(name, seconds)
    if app is None:
        print(f"no application {name!r} on the accessibility bus", file=sys.stderr)
        return 1
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or not window.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        if values:
            for control in showing_controls(window):
                if control.get_role() == Atspi.Role.SLIDER:
                    print(value(control))
            continue
        print(f"window {window.get_name()}")
        print(f"  {line(window, window.get_role_name())}")
        for control in showing_controls(window):
            print(f"  {line(control, ROLES[control.get_role()])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
