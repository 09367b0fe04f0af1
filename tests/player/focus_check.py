#!/usr/bin/env python3
"""Measures the keyboard focus ring on the bare bar: two PPM shots of the
bar, the first with button A focused, the second with button B focused
(buttons are numbered 0 to 5; six of w x w and the 3-pixel gap after the
third). Every pixel on the edge of A and of B must differ between the shots
by a contrast of at least 3:1 (WCAG relative luminance).

Usage: focus_check.py FIRST.ppm SECOND.ppm A B
Prints the weakest contrast of each edge; exit 0 when both reach 3:1."""
import sys

from glyph_check import button_box, read_ppm


def luminance(rgb):
    def channel(v):
        s = v / 255
        return s / 12.92 if s <= 0.03928 else ((s + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def main():
    first_path, second_path, a, b = sys.argv[1:]
    width, _, first = read_ppm(first_path)
    _, _, second = read_ppm(second_path)
    ok = True
    for index in (int(a), int(b)):
        left, w = button_box(width, index)
        edge = {(x, y) for x in range(left, left + w) for y in (0, w - 1)}
        edge |= {(x, y) for y in range(w) for x in (left, left + w - 1)}
        weakest = min(contrast(first(x, y), second(x, y)) for x, y in edge)
        print(f"button {index}: weakest contrast on its edge {weakest:.2f}:1")
        ok = ok and weakest >= 3
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
