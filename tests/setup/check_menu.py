"""Reads the menu as desktops do and checks the group the installer made.

Usage: check_menu.py GROUP PLAYER MANUAL [RECORD_FILE]
Run with the XDG variables pointing at the test folders. Checks that the
root menu holds exactly one submenu GROUP with exactly the entries
"Tunora 1.25" and "Tunora 1.25 manual", that their Exec lines parse back to
PLAYER (through the shell when its path holds a %) and to xdg-open MANUAL,
and that launching them starts exactly that
(the stand-in player and xdg-open write their argv to RECORD_FILE; without
it nothing is launched).
"""
import os
import sys
import time

import gi
gi.require_version("GLib", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import xdg.Menu  # noqa: E402


def expand_field_codes(value):
    """The Exec field codes: only %% may appear, meaning a literal %."""
    out, i = [], 0
    while i < len(value):
        if value[i] == "%":
            if value[i + 1:i + 2] != "%":
                raise ValueError("unexpected field code in " + value)
            out.append("%")
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_argv(path):
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.NONE)
    line = keys.get_string("Desktop Entry", "Exec")
    ok, argv = GLib.shell_parse_argv(expand_field_codes(line))
    assert ok, line
    return argv


def launched(path, record):
    if os.path.exists(record):
        os.remove(record)
    Gio.DesktopAppInfo.new_from_filename(path).launch([], None)
    deadline = time.time() + 20
    while time.time() < deadline:
        if os.path.exists(record):
            with open(record, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            if text.endswith("\n"):
                return text.split("\n")[:-1]
        time.sleep(0.05)
    raise AssertionError("nothing started for " + path)


def main():
    group, player, manual = sys.argv[1:4]
    record = sys.argv[4] if len(sys.argv) > 4 else None
    menu = xdg.Menu.parse()
    submenus = [e for e in menu.getEntries() if isinstance(e, xdg.Menu.Menu) and e.getName() == group]
    assert len(submenus) == 1, [str(e) for e in menu.getEntries()]
    entries = {e.DesktopEntry.getName(): e for e in submenus[0].getEntries() if isinstance(e, xdg.Menu.MenuEntry)}
    assert sorted(entries) == ["Tunora 1.25", "Tunora 1.25 manual"], sorted(entries)
    assert len(list(submenus[0].getEntries())) == 2

    program = entries["Tunora 1.25"].DesktopEntry.filename
    document = entries["Tunora 1.25 manual"].DesktopEntry.filename
    # GLib refuses a program whose path holds a %: the shell starts it.
    by_shell = ["/bin/sh", "-c", 'exec "$0" "$@"'] if "%" in player else []
    assert exec_argv(program) == by_shell + [player], exec_argv(program)
    assert exec_argv(document) == ["xdg-open", manual], exec_argv(document)
    print("menu group", repr(group), "with", sorted(entries), "for", repr(player), "and", repr(manual))
    if record is None:
        return
    assert launched(program, record) == [player], launched(program, record)
    assert launched(document, record)[1:] == [manual]


if __name__ == "__main__":
    main()
