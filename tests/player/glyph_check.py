#!/usr/bin/env python3
"""Compares the bar as shown at 1x with the bar shown at a device pixel
ratio of 2, glyph by glyph (PPM shots of the bare bar, six buttons of w x w
and the 3-pixel gap after the third).

Usage: glyph_check.py ONE.ppm TWO.ppm BUTTON...
       glyph_check.py --stop SHOT.ppm
  BUTTON: the index (0 to 5) of an enabled button whose black glyph is
  checked, followed by ":slanted" when the glyph has slanted edges.
For each, within the glyph's box:
  - no grey halo: at 2x no pixel lies between the ink and the button's face
    (an enlarged bitmap smoothed over leaves such pixels on every edge);
  - the same shape: each inked pixel at 1x is mostly ink in its 2x2 block;
  - drawn at the ratio: a glyph with slanted edges has 2x2 blocks that are
    not all alike (an enlarged bitmap has none).
With --stop, at any scale: Stop's black square, found in the shot (a
bar, or a window with a picture of the bar) as the largest square of ink,
has no grey pixel on or next to its edges: a glyph drawn off the device
pixels, or a picture enlarged, leaves such pixels there.
Prints what it found; exit 0 when all hold, 1 otherwise."""
import sys

INK = 60        # at most this dark: the glyph's black
FACE = 170      # at least this light: the button's face


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    assert parts[0] == b"P6", "not a binary PPM"
    width, height = int(parts[1]), int(parts[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


def grey(image):
    width, height, rgb = image
    return width, height, lambda x, y: sum(rgb(x, y)) // 3


def button_box(width, index):
    w = (width - 3) // 6
    left = index * w + (3 if index >= 3 else 0)
    return left, w


def largest_ink_square(image):
    """(left, top, side) of the largest square whose pixels are all ink."""
    width, height, px = image
    best, side = (0, 0, 0), [[0] * (width + 1) for _ in range(2)]
    for y in range(height):
        row, above = side[y % 2], side[(y + 1) % 2]
        for x in range(width):
            row[x + 1] = min(row[x], above[x], above[x + 1]) + 1 if px(x, y) <= INK else 0
            if row[x + 1] > best[2]:
                best = (x - row[x + 1] + 1, y - row[x + 1] + 1, row[x + 1])
    return best


def stop_is_crisp(path):
    image = grey(read_ppm(path))
    width, height, px = image
    left, top, side = largest_ink_square(image)
    if side < 5:
        print(f"{path}: no Stop square (largest ink square {side} pixels)")
        return 1
    # The square's rows and columns of ink, one pixel beyond them all round.
    x0, x1, y0, y1 = left, left + side - 1, top, top + side - 1
    while x0 > 0 and px(x0 - 1, top + side // 2) <= INK:
        x0 -= 1
    while x1 + 1 < width and px(x1 + 1, top + side // 2) <= INK:
        x1 += 1
    while y0 > 0 and px(left + side // 2, y0 - 1) <= INK:
        y0 -= 1
    while y1 + 1 < height and px(left + side // 2, y1 + 1) <= INK:
        y1 += 1
    soft = [(x, y) for y in range(y0 - 1, y1 + 2) for x in range(x0 - 1, x1 + 2) if INK < px(x, y) < FACE]
    print(f"{path}: Stop at {x0},{y0}, {x1 - x0 + 1}x{y1 - y0 + 1}; {len(soft)} grey edge pixels")
    return 0 if not soft else 1


def main():
    if sys.argv[1] == "--stop":
        return stop_is_crisp(sys.argv[2])
    one_path, two_path, *buttons = sys.argv[1:]
    w1, h1, one = grey(read_ppm(one_path))
    w2, h2, two = grey(read_ppm(two_path))
    if (w2, h2) != (2 * w1, 2 * h1):
        print(f"the 2x bar is {w2}x{h2}, the 1x bar {w1}x{h1}")
        return 1
    ok = True
    for button in buttons:
        index, slanted = int(button.split(":")[0]), button.endswith(":slanted")
        left, w = button_box(w1, index)
        # The glyph's box at 1x: its ink, away from the button's edge and focus ring.
        inked = [(x, y) for y in range(3, w - 3) for x in range(left + 3, left + w - 3) if one(x, y) <= INK]
        if not inked:
            print(f"button {index}: no glyph at 1x")
            ok = False
            continue
        x0, x1 = min(x for x, _ in inked) - 1, max(x for x, _ in inked) + 1
        y0, y1 = min(y for _, y in inked) - 1, max(y for _, y in inked) + 1
        halo = mixed = unlike = 0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                block = [two(2 * x + dx, 2 * y + dy) for dy in (0, 1) for dx in (0, 1)]
                halo += sum(INK < v < FACE for v in block)
                dark = sum(v <= INK for v in block)
                mixed += 0 < dark < 4
                unlike += (one(x, y) <= INK) and dark < 2
        print(f"button {index}: {len(inked)} ink pixels at 1x; at 2x {halo} halo pixels, "
              f"{mixed} mixed blocks, {unlike} ink pixels lost")
        if halo > 0 or unlike > len(inked) // 10 or (slanted and mixed == 0):
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
