#!/usr/bin/env python3
"""Judges a recording of the null sink's monitor (raw signed 16-bit
little-endian mono, 44.1 kHz, as parec writes it with the options the
end-to-end script gives).

Usage: sound_check.py RAW [--tone HZ] [--seconds MIN MAX] [--ended SECONDS]
  without options: the recording must not be silent (peak above -30 dBFS);
  --tone: its loud stretch must be a tone of that frequency (within 5 %),
          measured over the sounding part: a dropout is not a change of pitch;
  --seconds: the loud stretch must last between MIN and MAX seconds;
  --ended: the loud stretch must have ended SECONDS before the recording.
Prints what it found; exit 0 when every condition holds, 1 otherwise."""
import array
import sys

RATE = 44100


def loud_stretch(samples, threshold):
    """First and last sample index above the threshold."""
    first = next(i for i, s in enumerate(samples) if abs(s) > threshold)
    last = len(samples) - 1 - next(i for i, s in enumerate(reversed(samples)) if abs(s) > threshold)
    return first, last


WINDOW = RATE // 100  # 10 ms


def gaps(samples, threshold):
    """Quiet stretches of at least one window inside the samples, as (start, length) in windows."""
    found, start = [], None
    for n, i in enumerate(range(0, len(samples), WINDOW)):
        quiet = max((abs(s) for s in samples[i : i + WINDOW]), default=0) <= threshold
        if quiet and start is None:
            start = n
        elif not quiet and start is not None:
            found.append((start, n - start))
            start = None
    if start is not None:
        found.append((start, len(range(0, len(samples), WINDOW)) - start))
    return found


def frequency(samples, threshold, quiet_windows):
    """Zero crossings per sounding second, with hysteresis so noise near zero is not counted."""
    crossings, sign = 0, 0
    for s in samples:
        if s > threshold and sign <= 0:
            crossings += sign < 0
            sign = 1
        elif s < -threshold and sign >= 0:
            crossings += sign > 0
            sign = -1
    sounding = len(samples) / RATE - quiet_windows * WINDOW / RATE
    return crossings / 2 / sounding if sounding > 0 else 0.0


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    with open(args[0], "rb") as raw:
        data = raw.read()
    samples = array.array("h", data[: len(data) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    peak = max((abs(s) for s in samples), default=0)
    print("sound: %.1f s recorded, peak %d of 32767" % (len(samples) / RATE, peak))
    if peak < 1036:  # -30 dBFS
        print("sound: silent")
        return 1
    first, last = loud_stretch(samples, peak / 4)
    stretch = samples[first : last + 1]
    seconds = len(stretch) / RATE
    ok = True
    silences = gaps(stretch, peak / 8)
    if any(length >= 5 for _, length in silences):
        print("sound: quiet inside the stretch at " + ", ".join(
            "%.2f s for %d ms" % (start * WINDOW / RATE, length * 10) for start, length in silences))
    if "--tone" in args:
        want = float(args[args.index("--tone") + 1])
        have = frequency(stretch, peak / 8, sum(length for _, length in silences))
        print("sound: tone of %.1f Hz, expected %.1f Hz" % (have, want))
        ok &= abs(have - want) <= 0.05 * want
    if "--seconds" in args:
        low, high = (float(v) for v in args[args.index("--seconds") + 1 :][:2])
        print("sound: loud for %.2f s, expected %.2f to %.2f s" % (seconds, low, high))
        ok &= low <= seconds <= high
    if "--ended" in args:
        quiet = float(args[args.index("--ended") + 1])
        since = (len(samples) - 1 - last) / RATE
        print("sound: quiet for the last %.2f s, expected %.2f s" % (since, quiet))
        ok &= since >= quiet
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
